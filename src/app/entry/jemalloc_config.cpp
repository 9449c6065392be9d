// Settings of the memory allocator the program is linked with in its Release form.
//
// No transparent huge pages for the program's own memory: each of the allocator's arenas
// (one per thread at first) then faults in and zeroes a whole 2 MiB page on its first touch.
// At start, with the toolkit's threads and the first listing's, that made more than half of
// the private memory and a fifth of the processor time before the window showed, while
// loading a 100,000-entry folder measured no faster with them. Only the allocator's own bookkeeping may
// use huge pages, once it is large enough to fill them ("auto").
//
// The allocator reads this symbol once, before the first allocation; the MALLOC_CONF
// environment variable can still override it for an experiment.
extern "C" {
// NOLINTNEXTLINE: the name is the allocator's, fixed by its documentation.
extern const char* malloc_conf;
const char* malloc_conf = "metadata_thp:auto";
}
