#include "machine/machine.h"

namespace vazez {

namespace {
Machine* current = nullptr;
}  // namespace

Machine& machine() { return *current; }
void use_machine(Machine* m) { current = m; }
bool has_machine() { return current != nullptr; }

}  // namespace vazez
