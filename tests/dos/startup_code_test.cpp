// The start of each real-mode program must run on any 8086 up to the point
// where it has checked for a 386 (and for DOS 2): a 32-bit instruction there
// would hang an older PC instead of telling its user. Shown by reading the
// code: the instructions from the entry at 100h to the label
// processor_checked, disassembled as 8086 code.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support/run_command.h"

namespace {

const std::string dos_programs = VORKA_DOS_DIR;

// The address the linker gave `symbol`, from the program's map; 0 when absent.
unsigned long symbol_address(const std::string& program, const std::string& symbol) {
  std::ifstream map(dos_programs + "/objects/" + program + "/" + program + ".COM.map");
  const std::regex line("^\\s+0x([0-9a-f]+)\\s+" + symbol + "\\s*$");
  for (std::string text; std::getline(map, text);) {
    std::smatch match;
    if (std::regex_match(text, match, line)) return std::stoul(match[1], nullptr, 16);
  }
  return 0;
}

struct Instruction {
  unsigned long address;
  std::vector<int> bytes;
  std::string text;
};

std::vector<Instruction> disassemble(const std::string& program, unsigned long stop) {
  std::ostringstream command;
  command << "objdump -D -b binary -m i8086 --adjust-vma=0x100 --start-address=0x100"
          << " --stop-address=0x" << std::hex << stop << " "
          << test_support::shell_quote(dos_programs + "/" + program + ".COM");
  std::istringstream listing(test_support::run_command(command.str()).output);
  std::vector<Instruction> instructions;
  const std::regex line("^\\s*([0-9a-f]+):\\t([0-9a-f ]+)\\t?(.*)$");
  for (std::string text; std::getline(listing, text);) {
    std::smatch match;
    if (!std::regex_match(text, match, line)) continue;
    std::vector<int> bytes;
    std::istringstream hex(match[2]);
    for (int byte; hex >> std::hex >> byte;) bytes.push_back(byte);
    if (match[3].length() == 0 && !instructions.empty()) {
      // The rest of a long instruction's bytes, on a line of their own.
      instructions.back().bytes.insert(instructions.back().bytes.end(), bytes.begin(), bytes.end());
      continue;
    }
    instructions.push_back({std::stoul(match[1], nullptr, 16), bytes, match[3]});
  }
  return instructions;
}

// The prefixes the 8086 knows: segment overrides, LOCK, REP.
const std::set<int> prefixes_of_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3};

// An opcode the 8086 does not have: 0Fh (the 286's and 386's two-byte
// opcodes), 60h-6Fh (the 186's PUSHA to OUTS, and the 386's FS, GS,
// operand-size and address-size prefixes), C0h, C1h, C8h, C9h (the 186's
// shifts by an immediate, ENTER, LEAVE).
bool later_than_8086(int opcode) {
  return opcode == 0x0F || (opcode >= 0x60 && opcode <= 0x6F) || opcode == 0xC0 || opcode == 0xC1 ||
         opcode == 0xC8 || opcode == 0xC9;
}

TEST(StartupCodeTest, OnlyEightySixInstructionsComeBeforeTheProcessorCheck) {
  for (const std::string program : {"VORKABLD", "VORKACMD"}) {
    SCOPED_TRACE(program);
    const unsigned long checked = symbol_address(program, "processor_checked");
    ASSERT_GT(checked, 0x100u) << "no processor_checked in the map";
    const std::vector<Instruction> instructions = disassemble(program, checked);
    ASSERT_FALSE(instructions.empty());
    EXPECT_EQ(instructions.front().address, 0x100u);

    std::set<std::string> mnemonics;
    for (const Instruction& instruction : instructions) {
      size_t opcode = 0;
      while (opcode < instruction.bytes.size() && prefixes_of_8086.count(instruction.bytes[opcode]))
        ++opcode;
      ASSERT_LT(opcode, instruction.bytes.size()) << instruction.text;
      EXPECT_FALSE(later_than_8086(instruction.bytes[opcode]))
          << std::hex << instruction.address << ": " << instruction.text;
      EXPECT_EQ(instruction.text.find("%e"), std::string::npos) << instruction.text;
      mnemonics.insert(instruction.text.substr(0, instruction.text.find(' ')));
    }
    // What the checks are made of: DOS's version, then the FLAGS bits that
    // tell an 8086 and a 286 from a 386.
    for (const char* needed : {"int", "pushf", "popf", "test"})
      EXPECT_TRUE(mnemonics.count(needed)) << needed;
  }
}

}  // namespace
