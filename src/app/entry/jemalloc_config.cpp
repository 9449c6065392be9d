// Settings of the memory allocator the program is linked with in its Release form.
//
// Opening a large archive or listing a folder of 100,000 entries makes hundreds of thousands
// of small allocations in fresh memory, and touching each new 4 KiB page costs a fault in
// the kernel: on a virtual machine those faults alone took a third of the time. Asking for
// transparent huge pages makes one fault cover 2 MiB. The system still decides: with huge
// pages switched off ("never") nothing changes, and "madvise" (Debian's default) is exactly
// the case this request is for.
//
// The allocator reads this symbol once, before the first allocation; no environment variable
// is involved, so the setting is the same however the program is started.
extern "C" {
// NOLINTNEXTLINE: the name is the allocator's, fixed by its documentation.
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
