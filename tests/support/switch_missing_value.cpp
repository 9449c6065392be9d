// Compiled by the test switch_missing_value with the program's own warning options, which must
// refuse it: a switch over one of the program's enumerations that misses a value.
namespace {

enum class Shade { Light, Dark, System };

int weight(Shade shade) {
  switch (shade) {
    case Shade::Light:
      return 1;
    case Shade::Dark:
      return 2;
  }
  return 0;
}

}  // namespace

int main() { return weight(Shade::System); }
