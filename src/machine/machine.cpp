/*
 * Holds the one machine pointer the program goes through, and the fallback answers for services a
 * machine does not override.
 */
#include "machine/machine.h"

namespace vazez {

namespace {
Machine* current = nullptr;
}  // namespace

bool Machine::open_screen() { return true; }

void Machine::end_program() {}

void Machine::int21(Registers& r, const char*, std::span<std::uint8_t>) {
  r.carry = true;
  // No open succeeds here, so no handle can be valid.
  r.ax = r.ah() == kDosOpen ? 0x0002 : 0x0006;  // file not found; invalid handle
}

void Machine::int67(Registers& r, const char*) { r.ax = 0x8000; }  // the manager's internal error

std::span<std::uint8_t> Machine::ems_page_frame(std::uint16_t) { return {}; }

std::uint16_t Machine::call_kanji_entry(std::uint32_t, std::span<std::uint8_t, kKanjiBlockSize>, std::span<std::uint8_t>) {
  return 0xFFFF;
}

// Needs an earlier use_machine with a machine that outlives its use; the pointer is not owned
// here.
Machine& machine() { return *current; }
void use_machine(Machine* m) { current = m; }
bool has_machine() { return current != nullptr; }

}  // namespace vazez
