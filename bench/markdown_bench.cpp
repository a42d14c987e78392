// Markdown event parsing speed on generated ZYM.md-like documents: our parser against
// md4c's parser with empty callbacks, at three sizes to show the cost grows linearly.
//
//   markdown_bench [benchmark flags]          run the benchmarks
//   markdown_bench --write-doc PATH MEGABYTES  write the generated document (for timing
//                                             other programs on the same input)
#include <benchmark/benchmark.h>
#include <md4c.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "markdown/event.hpp"

namespace {

// A small deterministic generator, so every run parses the same text.
struct Rng {
  std::uint64_t state = 666;
  // Each call shifts and XORs the state three times and returns the new state. Zero would map to
  // itself and give zeros forever, so the seed above must not be zero.
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Takes the remainder, giving 0 to n - 1. n must not be zero, which is why the callers below
  // pass n + 1 when n can be 0.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "service", "order", "customer",
                              "value", "record", "index", "team", "field", "parser", "with",
                              "the", "and", "for", "into", "across", "status"};
const char* const kKinds[] = {"Person", "Service", "Order", "Team", "Component"};

// Joins n randomly drawn words with single spaces and no space at either end. n = 0 gives an empty
// string and leaves the generator untouched.
std::string words(Rng& r, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += kWords[r.below(std::size(kWords))];
  }
  return s;
}

// Headings with annotations, field lists with references, prose with inline markup,
// tables and fenced blocks, repeated until the document reaches `bytes`.
std::string make_document(std::size_t bytes) {
  // A fresh generator per call makes the text depend on `bytes` alone, not on which documents were
  // built earlier.
  Rng r;
  std::string doc = "# Catalog [[catalog: Collection]]\n\nGenerated document for benchmarks.\n\n";
  std::size_t n = 0;
  // The size is tested only between sections, so the result is never cut mid-section and can
  // exceed `bytes` by up to one section. With `bytes` at 0 only the title and the first paragraph
  // are returned.
  while (doc.size() < bytes) {
    std::string id = "obj-" + std::to_string(n);
    doc += "## " + words(r, 2) + " [[" + id + ": " + kKinds[r.below(std::size(kKinds))] + "]]\n\n";
    doc += "- name: " + words(r, 2) + "\n";
    // References point at this object or an earlier one: for n = 0 the only choice is obj-0, for n
    // = 7 it is obj-0 to obj-7.
    doc += "- owner: [[#obj-" + std::to_string(r.below(n + 1)) + "]]\n";
    doc += "- depends: [[#obj-" + std::to_string(r.below(n + 1)) + "]], [[#obj-" +
           std::to_string(r.below(n + 1)) + "]]\n";
    doc += "- count: " + std::to_string(r.below(1000)) + "\n";
    doc += "- [ ] review " + words(r, 2) + "\n\n";
    doc += words(r, 8) + " *" + words(r, 2) + "* and **" + words(r, 1) + "** with `code` and a\n" +
           "[link](https://example.com/" + id + ") " + words(r, 10) + " ~~old~~ text.\n\n";
    // The section's tail rotates with n, so the constructs are mixed evenly through the document:
    // obj-4 gets a table, obj-5 a yaml block, obj-6 a subheading with a quote, obj-7 a json block.
    switch (n % 4) {
      case 0:
        doc += "| key | value | note |\n|:----|------:|------|\n";
        for (int i = 0; i < 4; ++i)
          doc += "| " + words(r, 1) + " | " + std::to_string(r.below(100)) + " | [[#obj-" +
                 std::to_string(r.below(n + 1)) + "]] |\n";
        doc += "\n";
        break;
      case 1:
        doc += "```yaml\nsettings:\n  level: " + std::to_string(r.below(9)) + "\n  name: " + words(r, 1) +
               "\n```\n\n";
        break;
      case 2:
        doc += "### Notes\n\n> " + words(r, 12) + "\n> " + words(r, 6) + "\n\n";
        break;
      default:
        doc += "```json example\n{\"id\": \"" + id + "\", \"tags\": [\"a\", \"b\"]}\n```\n\n";
        break;
    }
    ++n;
  }
  return doc;
}

// Builds each size once and keeps it, so that repeated runs and both parsers read the same string.
// The returned reference stays valid as other sizes are added, because a std::map does not move
// its elements. `megabytes << 20` turns 5 into 5,242,880 bytes.
const std::string& document(std::size_t megabytes) {
  static std::map<std::size_t, std::string> cache;
  auto it = cache.find(megabytes);
  if (it == cache.end()) it = cache.emplace(megabytes, make_document(megabytes << 20)).first;
  return it->second;
}

void BM_ZymcParseEvents(benchmark::State& state) {
  // Fetched before the timed loop, so generating the document does not count.
  const std::string& doc = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // The list is created and destroyed inside the loop, so the time includes allocating and
    // freeing the events.
    zymc::md::EventList ev = zymc::md::parse_events(doc);
    benchmark::DoNotOptimize(ev.events.size());
  }
  // Total bytes over all iterations, from which the library reports throughput. That makes the
  // three sizes directly comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
}

// md4c stops parsing when a callback returns nonzero, so all five return 0 to let it read the
// whole document.
int md_enter_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int md_leave_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int md_enter_span(MD_SPANTYPE, void*, void*) { return 0; }
int md_leave_span(MD_SPANTYPE, void*, void*) { return 0; }
int md_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void BM_Md4cParse(benchmark::State& state) {
  const std::string& doc = document(static_cast<std::size_t>(state.range(0)));
  // Value initialization leaves the members not set below null, including the optional debug
  // callback.
  MD_PARSER parser{};
  parser.abi_version = 0;
  // These extensions are off by default in md4c. The generated document uses all three, so without
  // the flags md4c would read that markup as ordinary text and do different work.
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
  parser.enter_block = md_enter_block;
  parser.leave_block = md_leave_block;
  parser.enter_span = md_enter_span;
  parser.leave_span = md_leave_span;
  parser.text = md_text;
  for (auto _ : state) {
    int rc = md_parse(doc.data(), static_cast<MD_SIZE>(doc.size()), &parser, nullptr);
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
}

// Inputs that make naive parsers quadratic, at two sizes: the time should about double.
std::string pathological(int which, std::size_t n) {
  // Returns s repeated k times, reserving the full length first.
  auto rep = [](std::string_view s, std::size_t k) {
    std::string out;
    out.reserve(s.size() * k);
    for (std::size_t i = 0; i < k; ++i) out.append(s);
    return out;
  };
  std::string s;
  // n counts repetitions, not bytes, so lengths differ between cases: with n = 10,000 the brackets
  // take 20,001 bytes and "a**b" takes 40,000. Compare a case only with itself at the other size.
  switch (which) {
    case 0: s = rep("[", n); s += "a"; s += rep("]", n); break;
    case 1: s = "a"; s += rep("*", n); s += "b"; break;
    case 2: s = rep("> ", n); s += "a\n"; break;
    case 3: s = rep("- ", n); s += "a\n"; break;
    case 4: s = rep("a**b", n); break;
    case 5: s = rep("*a ", n); s += "b"; s += rep(" a*", n); break;
    case 6:
      // Each label is different (l0, l1, ...), so every line adds a new definition instead of
      // repeating one.
      for (std::size_t i = 0; i < n; ++i) s += "[l" + std::to_string(i) + "]: /u\n";
      break;
    default:
      // Run lengths go 2, 3, ... 64, 1 and then start over. A code span closes only at a run of
      // equal length, so the nearest match for a run is 64 runs further on. The loop stops once
      // the text reaches 4n bytes.
      for (std::size_t i = 1; s.size() < n * 4; ++i) s += std::string(i % 64 + 1, '`') + "x";
      break;
  }
  return s;
}

void BM_Pathological(benchmark::State& state) {
  // Indexed by the same number as the switch in pathological(), so both must keep the same order
  // and the first benchmark argument must stay within 0 to 7.
  static const char* const kNames[] = {"brackets", "stars", "quotes", "lists",
                                       "a**b", "emphasis", "definitions", "backticks"};
  const std::string doc = pathological(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  state.SetLabel(kNames[state.range(0)]);
  for (auto _ : state) {
    zymc::md::EventList ev = zymc::md::parse_events(doc);
    benchmark::DoNotOptimize(ev.events.size());
  }
}

// The argument is the document size in megabytes. It doubles each time, so linear cost shows as
// doubling time.
BENCHMARK(BM_ZymcParseEvents)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
// Every case runs at both sizes, 8 x 2 = 16 runs; the first argument picks the case and the second
// is n.
BENCHMARK(BM_Pathological)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {10000, 20000}})
    ->Unit(benchmark::kMillisecond);
// Keep these sizes equal to those of BM_ZymcParseEvents, or the two parsers are no longer timed on
// the same documents.
BENCHMARK(BM_Md4cParse)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Handled before the benchmark library sees the arguments, since it would report this option as
  // unrecognized.
  if (argc == 4 && std::strcmp(argv[1], "--write-doc") == 0) {
    // Text that is not a number yields 0, which writes just the document's opening lines.
    std::size_t mb = std::strtoul(argv[3], nullptr, 10);
    // Binary mode keeps line ends as single newlines, so the file matches the string in memory
    // byte for byte.
    std::ofstream out(argv[2], std::ios::binary);
    const std::string& doc = document(mb);
    out.write(doc.data(), static_cast<std::streamsize>(doc.size()));
    return out ? 0 : 1;
  }
  // Initialize removes the flags it knows from argv, so whatever is left over is an error.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
