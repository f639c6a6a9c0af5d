#include "platform/host/command_line/command_line.h"

#include <getopt.h>

#include <vector>

#include "platform/host/machine/exit_messages.h"
#include "platform/host/machine/machine.h"

namespace host {

namespace {

// getopt_long's value for an option: its short name, or past every
// character, its place in machine_option_names().
constexpr int first_long_only = 256;

int option_value(size_t index) {
  const MachineOptionName& name = machine_option_names()[index];
  return name.short_name != 0 ? name.short_name : first_long_only + static_cast<int>(index);
}

// The option getopt_long returned `value` for; nullptr for none.
const MachineOptionName* option_of(int value) {
  for (size_t i = 0; i < machine_option_names().size(); ++i)
    if (option_value(i) == value) return &machine_option_names()[i];
  return nullptr;
}

const option* long_options() {
  static const std::vector<option> table = [] {
    std::vector<option> options;
    for (size_t i = 0; i < machine_option_names().size(); ++i) {
      const MachineOptionName& name = machine_option_names()[i];
      options.push_back({name.name, name.takes_value ? required_argument : no_argument, nullptr,
                         option_value(i)});
    }
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
  }();
  return table.data();
}

std::string short_options() {
  // '+': stop at the first argument that is not an option, never reorder argv.
  // ':': a missing value comes back as ':', not as '?'.
  std::string text = "+:";
  for (const MachineOptionName& name : machine_option_names())
    if (name.short_name != 0)
      text += std::string(1, name.short_name) + (name.takes_value ? ":" : "");
  return text;
}

// How getopt_long's `optopt` names the option it refused: its value for a
// known option, its character for an unknown short one, 0 for an unknown long one.
std::string option_text(int value) {
  if (const MachineOptionName* known = option_of(value)) return std::string("--") + known->name;
  return std::string("-") + static_cast<char>(value);
}

}  // namespace

bool parse_command_line(int argc, const char* const* argv, MachineOptions* options,
                        std::string* error) {
  optind = 0;  // a fresh scan, also on a second call
  opterr = 0;  // the messages are ours
  int floppy_end = -1;
  std::string floppy_value;
  const std::string shorts = short_options();
  char* const* arguments = const_cast<char* const*>(argv);
  for (int value;
       (value = getopt_long(argc, arguments, shorts.c_str(), long_options(), nullptr)) != -1;) {
    if (value == ':') {
      *error = "option '" + option_text(optopt) + "' needs a value";
      return false;
    }
    const MachineOptionName* given = value == '?' ? nullptr : option_of(value);
    if (given == nullptr) {
      // Only a long option gives a known option's value in optopt.
      if (option_of(optopt) != nullptr)
        *error = "option '" + option_text(optopt) + "' takes no value";
      else if (optopt != 0)
        *error = "unknown option '" + option_text(optopt) + "'";
      else
        *error = unknown_long_option(argv[optind - 1]);
      return false;
    }
    if (!set_machine_option(given->option, optarg != nullptr ? optarg : "", options, error))
      return false;
    if (given->option == MachineOption::help || given->option == MachineOption::version)
      return true;
    if (given->option == MachineOption::floppy) {
      floppy_end = optind;
      floppy_value = optarg;
    }
  }
  if (optind < argc) {
    *error = unexpected_arguments(std::vector<std::string>(argv + optind, argv + argc),
                                  optind == floppy_end ? &floppy_value : nullptr);
    return false;
  }
  return check_machine_options(*options, error);
}

CommandLineOutcome read_command_line(int argc, const char* const* argv, MachineOptions* options) {
  if (argc <= 1) return {false, exit_bad_options, "", machine_short_usage};
  std::string error;
  if (parse_command_line(argc, argv, options, &error) && !options->help && !options->version)
    error = missing_drives(*options);
  if (!error.empty())
    return {false, exit_bad_options, "", exit_text({error}) + "Try 'vorka-builder --help'.\n"};
  if (options->help) return {false, 0, machine_usage, ""};
  if (options->version) return {false, 0, machine_version, ""};
  return {true, 0, "", ""};
}

}  // namespace host
