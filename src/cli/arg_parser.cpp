/*
 * Turns a list of command-line words into either the matched values or an Exit holding a status
 * and the text to print, and renders help from the same command definitions. parse_arguments runs
 * a Parser once over the words from left to right; a chain of command pointers starts at the root
 * and grows with each subcommand named. Helpers return an Exit to stop the run, or nothing to go
 * on. Required arguments and defaults are settled only after the last word. The chain points into
 * the caller's definitions, so these must stay alive and unchanged during a call.
 */
#include "cli/arg_parser.hpp"

#include <algorithm>
#include <cstddef>
#include <set>

#include "unicode/unicode.hpp"

namespace zymc::cli {

// True also for values filled in by finish(), such as a default or the "false" of an unused flag,
// so it does not tell whether the user gave the argument.
bool Matches::has(const std::string& id) const { return values.count(id) != 0; }

// Returns the first value when an argument was repeated, and nothing for an unknown id or an empty
// list.
std::optional<std::string> Matches::one(const std::string& id) const {
  auto it = values.find(id);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

// Values come in command-line order; an absent id gives an empty list.
std::vector<std::string> Matches::all(const std::string& id) const {
  auto it = values.find(id);
  if (it == values.end()) return {};
  return it->second;
}

// Compares optionals, so an absent id simply gives false.
bool Matches::flag(const std::string& id) const { return one(id) == std::optional<std::string>("true"); }

namespace {

// Shared by the "help" row in a command's listing and the help command's own page, so both read
// the same.
constexpr const char* kHelpAbout = "Print this message or the help of the given subcommand(s)";
// Stored by take() for a flag that was given. Matches::flag compares with the same text, so the
// two must change together.
constexpr const char* kTrue = "true";

// The generated "help" subcommand, declared like any other so that its own help and
// usage come out of the same renderer.
const CommandDef& help_command_def() {
  // Built on first use and kept until the program ends, so chains may hold its address.
  static const CommandDef def = [] {
    CommandDef c;
    c.name = "help";
    c.about = kHelpAbout;
    ArgDef names;
    names.id = "command";
    names.kind = ArgKind::Positional;
    names.value_name = "COMMAND";
    names.repeatable = true;
    names.help = "Print help for the subcommand(s)";
    c.args.push_back(names);
    return c;
  }();
  return def;
}

// Text shown for an argument given by the user, which may hold any bytes.
std::string shown(const std::string& s) { return unicode::sanitize_utf8(s); }

bool takes_value(const ArgDef& a) { return a.kind == ArgKind::Option; }

// Counts declared flags and options only. A command without them shows no "[OPTIONS]" in its usage
// line, although its help still lists -h.
bool has_options(const CommandDef& c) {
  return std::any_of(c.args.begin(), c.args.end(),
                     [](const ArgDef& a) { return a.kind != ArgKind::Positional; });
}

// A required, repeatable FILE is shown as "<FILE>..."; an optional single one as "[FILE]".
std::string positional_display(const ArgDef& a) {
  std::string s = (a.required ? "<" : "[") + a.value_name + (a.required ? ">" : "]");
  if (a.repeatable) s += "...";
  return s;
}

// "--format <FORMAT>", "-x <X>", "--no-pretty", "<WORKSPACE>".
std::string arg_display(const ArgDef& a) {
  if (a.kind == ArgKind::Positional) return positional_display(a);
  // The long name is preferred; the short one is used only when there is no long name.
  std::string s = a.long_name.empty() ? std::string("-") + a.short_name : "--" + a.long_name;
  if (takes_value(a)) s += " <" + a.value_name + ">";
  return s;
}

std::string joined_name(const std::vector<const CommandDef*>& chain) {
  std::string s;
  for (const CommandDef* c : chain) {
    if (!s.empty()) s += ' ';
    s += c->name;
  }
  return s;
}

// Describes the last command of the chain, prefixed by the names of all commands leading to it.
// The chain must not be empty; every chain in this code starts with the root.
std::string usage_line(const std::vector<const CommandDef*>& chain) {
  const CommandDef& c = *chain.back();
  std::string s = joined_name(chain);
  if (has_options(c)) s += " [OPTIONS]";
  for (const ArgDef& a : c.args) {
    if (a.kind == ArgKind::Positional) s += " " + positional_display(a);
  }
  if (!c.subcommands.empty()) s += c.subcommand_required ? " <COMMAND>" : " [COMMAND]";
  return s;
}

// Collects the rows of all three sections before writing any, because the column width depends on
// the widest row among them.
std::string render_help(const std::vector<const CommandDef*>& chain) {
  const CommandDef& c = *chain.back();
  struct Row {
    std::string left, right;
  };
  std::vector<Row> commands, arguments, options;
  for (const CommandDef& sub : c.subcommands) commands.push_back({sub.name, sub.about});
  // The generated help command is not in `subcommands`, so it needs its own row here.
  if (c.help_subcommand) commands.push_back({"help", kHelpAbout});
  for (const ArgDef& a : c.args) {
    std::string right = a.help;
    if (takes_value(a) && a.default_value) right += " [default: " + *a.default_value + "]";
    if (a.kind == ArgKind::Positional) {
      arguments.push_back({positional_display(a), right});
      continue;
    }
    // Four spaces stand in for a missing "-x, ", so that the long names line up.
    std::string left = a.short_name ? std::string("-") + a.short_name + ", " : "    ";
    left += "--" + a.long_name;
    if (takes_value(a)) left += " <" + a.value_name + ">";
    options.push_back({left, right});
  }
  options.push_back({"-h, --help", "Print help"});
  if (c.version) options.push_back({"-V, --version", "Print version"});

  std::size_t width = 0;
  for (const auto* rows : {&commands, &arguments, &options}) {
    for (const Row& r : *rows) width = std::max(width, r.left.size());
  }
  std::string out = c.about + "\n\nUsage: " + usage_line(chain) + "\n";
  auto section = [&](const char* title, const std::vector<Row>& rows) {
    if (rows.empty()) return;
    out += "\n";
    out += title;
    out += ":\n";
    for (const Row& r : rows) {
      // Pads to the widest left side plus two spaces: if "-V, --version" (13) is the widest, "-h,
      // --help" (10) is followed by 13 - 10 + 2 = 5 spaces. The subtraction cannot wrap, since
      // width is the maximum over these same rows.
      out += "  " + r.left + std::string(width - r.left.size() + 2, ' ') + r.right + "\n";
    }
  };
  section("Commands", commands);
  section("Arguments", arguments);
  section("Options", options);
  return out;
}

// Errors use status 2 and put their text in the third field of Exit; requested help and version
// output use status 0 and the second field.
Exit usage_error(const std::vector<const CommandDef*>& chain, const std::string& message) {
  return Exit{2, "",
              "error: " + message + "\n\nUsage: " + usage_line(chain) +
                  "\n\nFor more information, try '--help'.\n"};
}

// Does not find the generated help command, so callers test for "help" first. The result points
// into c.
const CommandDef* find_subcommand(const CommandDef& c, const std::string& name) {
  for (const CommandDef& sub : c.subcommands) {
    if (sub.name == name) return &sub;
  }
  return nullptr;
}

const ArgDef* find_long(const CommandDef& c, const std::string& name) {
  for (const ArgDef& a : c.args) {
    if (a.kind != ArgKind::Positional && a.long_name == name) return &a;
  }
  return nullptr;
}

const ArgDef* find_short(const CommandDef& c, char name) {
  for (const ArgDef& a : c.args) {
    if (a.kind != ArgKind::Positional && a.short_name == name) return &a;
  }
  return nullptr;
}

// A lone "-" does not count, so it can be a value or a positional. "-5" does count, so a negative
// number has to be attached to its option, as in "--name=-5".
bool looks_like_option(const std::string& s) { return s.size() > 1 && s[0] == '-'; }

// `zymc help a b`: the help of the command named by the words after "help".
Exit run_help_subcommand(std::vector<const CommandDef*> chain, const std::vector<std::string>& args,
                         std::size_t from) {
  // Two chains are kept: help_chain names the help command itself, for its own page and for
  // errors, while `chain` follows the words to the command being asked about. `chain` is a copy,
  // so the parser's own is untouched.
  std::vector<const CommandDef*> help_chain = chain;
  help_chain.push_back(&help_command_def());
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "-h" || word == "--help") return Exit{0, render_help(help_chain), ""};
    if (looks_like_option(word)) {
      return usage_error(help_chain, "unexpected argument '" + shown(word) + "' found");
    }
    const CommandDef& at = *chain.back();
    // "help help" ends up at the generated command's page.
    if (word == "help" && at.help_subcommand) {
      chain.push_back(&help_command_def());
      continue;
    }
    const CommandDef* sub = find_subcommand(at, word);
    if (sub == nullptr) return usage_error(help_chain, "unrecognized subcommand '" + shown(word) + "'");
    chain.push_back(sub);
  }
  // With no words after "help", this is the page of the command on which help was called.
  return Exit{0, render_help(chain), ""};
}

// Holds the state of a single run. finish() moves the matches out, so an object must not be run
// twice, and args_ is a reference, so the caller's list must outlive it.
class Parser {
 public:
  Parser(const CommandDef& root, const std::vector<std::string>& args) : args_(args) {
    chain_.push_back(&root);
  }

  ArgOutcome run() {
    bool only_positionals = false;
    std::size_t positional_index = 0;
    // The position is a member because take() advances it when an option uses the next word as its
    // value.
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string& arg = args_[i_];
      const CommandDef& cmd = *chain_.back();
      // The first "--" is dropped and ends option parsing. Later words, even "-x" or another "--",
      // are treated as plain words.
      if (!only_positionals && arg == "--") {
        only_positionals = true;
        continue;
      }
      // Must come before the short form, because "--name" also passes looks_like_option and would
      // be read as an option called '-'.
      if (!only_positionals && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
        if (auto exit = long_option(cmd, arg)) return *exit;
        continue;
      }
      if (!only_positionals && looks_like_option(arg)) {
        if (auto exit = short_option(cmd, arg)) return *exit;
        continue;
      }
      // A command with subcommands reads a plain word as a subcommand name; positional() is
      // reached only for commands without any. After "--" no subcommand can be named.
      if (!cmd.subcommands.empty() || cmd.help_subcommand) {
        if (only_positionals) return usage_error(chain_, "unexpected argument '" + shown(arg) + "' found");
        if (arg == "help" && cmd.help_subcommand) return run_help_subcommand(chain_, args_, i_ + 1);
        const CommandDef* sub = find_subcommand(cmd, arg);
        if (sub == nullptr) return usage_error(chain_, "unrecognized subcommand '" + shown(arg) + "'");
        // From here on options are looked up in the subcommand alone, so those of the outer
        // command must come before its name. Values and seen_ are shared by all levels, so ids
        // must not clash along a chain.
        chain_.push_back(sub);
        matches_.path.push_back(sub->name);
        positional_index = 0;
        continue;
      }
      if (auto exit = positional(cmd, arg, positional_index)) return *exit;
    }
    return finish();
  }

 private:
  std::optional<Exit> long_option(const CommandDef& cmd, const std::string& arg) {
    std::string name = arg.substr(2);
    std::optional<std::string> attached;
    // Splits at the first '=' only: "--a=b=c" gives the name "a" and the value "b=c". "--a="
    // attaches an empty value, which is not the same as none.
    if (auto eq = name.find('='); eq != std::string::npos) {
      attached = name.substr(eq + 1);
      name.resize(eq);
    }
    // Acts at once, so help is printed even when required arguments are missing. An error in an
    // earlier word still wins.
    if (name == "help" && !attached) return Exit{0, render_help(chain_), ""};
    if (name == "version" && !attached && cmd.version) return version(cmd);
    const ArgDef* def = find_long(cmd, name);
    if (def == nullptr) return usage_error(chain_, "unexpected argument '--" + shown(name) + "' found");
    return take(*def, attached);
  }

  // Everything after the letter is its attached value, so flags cannot be combined: "-ab" gives
  // flag a the value "b", which take() refuses.
  std::optional<Exit> short_option(const CommandDef& cmd, const std::string& arg) {
    char name = arg[1];
    std::optional<std::string> attached;
    if (arg.size() > 2) attached = arg.substr(2);
    if (name == 'h' && !attached) return Exit{0, render_help(chain_), ""};
    if (name == 'V' && !attached && cmd.version) return version(cmd);
    const ArgDef* def = find_short(cmd, name);
    if (def == nullptr) {
      // Measures the whole character after the dash, so that the message does not cut a multibyte
      // one in half.
      std::size_t len = 0;
      unicode::decode(arg, 1, len);
      return usage_error(chain_, "unexpected argument '" + shown(arg.substr(0, 1 + len)) + "' found");
    }
    return take(*def, attached);
  }

  // Dereferences the version without a test; both callers check it first.
  Exit version(const CommandDef& cmd) const { return Exit{0, cmd.name + " " + *cmd.version + "\n", ""}; }

  // Records one occurrence of a flag or option; the value comes attached or as the next
  // argument.
  std::optional<Exit> take(const ArgDef& def, const std::optional<std::string>& attached) {
    // This creates the entry before anything is checked. That does no harm, since every failure
    // below returns an Exit and the matches are dropped.
    auto& slot = matches_.values[def.id];
    bool seen = seen_.count(def.id) != 0;
    if (def.kind == ArgKind::Flag) {
      if (attached) {
        return usage_error(chain_, "unexpected value '" + shown(*attached) + "' for '" + arg_display(def) +
                                       "' found; no more were expected");
      }
      if (seen) return usage_error(chain_, "the argument '" + arg_display(def) + "' cannot be used multiple times");
      seen_.insert(def.id);
      slot = {kTrue};
      return std::nullopt;
    }
    std::string value;
    if (attached) {
      value = *attached;
    } else if (i_ + 1 < args_.size() && !looks_like_option(args_[i_ + 1])) {
      // Moves past the value, so that run() does not read it again as a word of its own.
      value = args_[++i_];
    } else {
      return usage_error(chain_, "a value is required for '" + arg_display(def) + "' but none was supplied");
    }
    // Tested after the value is read, so a repeated option with no value is reported as lacking
    // one.
    if (seen && !def.repeatable) {
      return usage_error(chain_, "the argument '" + arg_display(def) + "' cannot be used multiple times");
    }
    if (auto exit = check_text(def, value)) return exit;
    seen_.insert(def.id);
    slot.push_back(std::move(value));
    return std::nullopt;
  }

  // Gives the word to the positional at `index`, counting positionals only. With A and a
  // repeatable B, the words 1 2 3 give A = 1 and B = 2, 3: the index stays on B, so a positional
  // declared after a repeatable one is never reached.
  std::optional<Exit> positional(const CommandDef& cmd, const std::string& arg, std::size_t& index) {
    std::size_t n = 0;
    for (const ArgDef& a : cmd.args) {
      if (a.kind != ArgKind::Positional) continue;
      if (n == index) {
        if (auto exit = check_text(a, arg)) return exit;
        matches_.values[a.id].push_back(arg);
        seen_.insert(a.id);
        if (!a.repeatable) ++index;
        return std::nullopt;
      }
      ++n;
    }
    return usage_error(chain_, "unexpected argument '" + shown(arg) + "' found");
  }

  // Only Text arguments must be valid UTF-8; other types keep the user's bytes as they are.
  std::optional<Exit> check_text(const ArgDef& def, const std::string& value) const {
    if (def.type == ValueType::Text && !unicode::is_valid_utf8(value)) {
      return usage_error(chain_, "invalid UTF-8 was detected in one or more arguments");
    }
    return std::nullopt;
  }

  // Checks and fills only the innermost command. Arguments of outer commands appear in the result
  // only if they were given.
  ArgOutcome finish() {
    const CommandDef& cmd = *chain_.back();
    if (!cmd.subcommands.empty() && cmd.subcommand_required) return Exit{2, "", render_help(chain_)};
    // Gathers all missing arguments into one message. This runs before defaults are filled in, so
    // a default does not satisfy a required argument.
    std::string missing;
    for (const ArgDef& a : cmd.args) {
      if (a.required && !seen_.count(a.id)) missing += "\n  " + arg_display(a);
    }
    if (!missing.empty()) {
      return usage_error(chain_, "the following required arguments were not provided:" + missing);
    }
    for (const ArgDef& a : cmd.args) {
      if (seen_.count(a.id)) continue;
      // A default takes precedence over the "false" that otherwise gives each unused flag an
      // entry.
      if (a.default_value) {
        matches_.values[a.id] = {*a.default_value};
      } else if (a.kind == ArgKind::Flag) {
        matches_.values[a.id] = {"false"};
      }
    }
    return std::move(matches_);
  }

  const std::vector<std::string>& args_;
  std::vector<const CommandDef*> chain_;
  Matches matches_;
  std::set<std::string> seen_;  // ids given on the command line
  std::size_t i_ = 0;
};

}  // namespace

// `args` must not include the program name, as its first word is already parsed as an argument. On
// success the path starts with the root's name, followed by the subcommands named; an Exit is
// passed on unchanged.
ArgOutcome parse_arguments(const CommandDef& root, const std::vector<std::string>& args) {
  Parser parser(root, args);
  auto outcome = parser.run();
  if (auto* m = std::get_if<Matches>(&outcome)) m->path.insert(m->path.begin(), root.name);
  return outcome;
}

// `path` lists the names below the root, without the root's own. An unknown name ends the walk,
// and the help of the last command found is returned instead of an error.
std::string help_text(const CommandDef& root, const std::vector<std::string>& path) {
  std::vector<const CommandDef*> chain{&root};
  for (const std::string& name : path) {
    const CommandDef* sub = name == "help" && chain.back()->help_subcommand ? &help_command_def()
                                                                             : find_subcommand(*chain.back(), name);
    if (sub == nullptr) break;
    chain.push_back(sub);
  }
  return render_help(chain);
}

}  // namespace zymc::cli
