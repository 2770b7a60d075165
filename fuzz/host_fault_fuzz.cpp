// Runs the whole program, start to end, over the fuzz input, whose first
// bytes also decide which host file calls fail and how:
//
//   byte 0      bits 0-1: how many faults follow (0 to 3)
//               bit 2: FELDOR.HTM is there before the run
//               bit 3: standard output is a terminal, not redirected
//               bit 4: the console takes none of its bytes
//               bit 5: the terminal's window has one row at the start
//               bit 6: the window changes size during the run, through
//                      tiny and tall sizes, and the run goes to the
//                      background and back
//   3 bytes     for each fault: the call (counted over every host call of
//               the fault-free run, modulo their number), then the failure
//               kind and whether every later call fails too
//   the rest    BOOKMARK.HTM
//
// Each input runs twice, once without faults. The faulted run must end with
// status 0 or an error of the message table; FELDOR.HTM must hold exactly
// the first bytes of the fault-free page that the host accepted, or be as
// it was before anything was cut; every handle is closed once and never
// used after; and all string space is given back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/run/run_error.h"
#include "support/whole_run.h"

namespace {

using feldor::HostFailureKind;
using feldor::testing_support::FakeConsoleHost;
using feldor::testing_support::FakeFileServices;
using feldor::testing_support::WholeRun;
using Call = FakeFileServices::Call;
using FaultPlan = FakeFileServices::FaultPlan;

constexpr std::string_view kOldPage = "an older page\r\n";

struct Setup {
  int faults = 0;
  bool oldPage = false;
  bool terminal = false;
  bool consoleFails = false;
  bool tinyWindow = false;
  bool changingWindow = false;
  std::uint8_t fault[3][3] = {};
  std::string_view input;
};

std::optional<Setup> parse(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return std::nullopt;
  Setup setup;
  setup.faults = data[0] & 3;
  setup.oldPage = (data[0] & 4) != 0;
  setup.terminal = (data[0] & 8) != 0;
  setup.consoleFails = (data[0] & 16) != 0;
  setup.tinyWindow = (data[0] & 32) != 0;
  setup.changingWindow = (data[0] & 64) != 0;
  const std::size_t head = 1 + 3 * static_cast<std::size_t>(setup.faults);
  if (size < head) return std::nullopt;
  for (int f = 0; f < setup.faults; ++f) {
    for (int b = 0; b < 3; ++b) setup.fault[f][b] = data[1 + 3 * f + b];
  }
  setup.input =
      std::string_view(reinterpret_cast<const char*>(data) + head, size - head);
  return setup;
}

FaultPlan planOf(const std::uint8_t fault[3], std::size_t calls) {
  struct Kind {
    HostFailureKind failure;
    FaultPlan::Take take;
    bool writesOnly;
  };
  static constexpr Kind kinds[] = {
      {HostFailureKind::NotFound, FaultPlan::Take::Nothing, false},
      {HostFailureKind::Denied, FaultPlan::Take::Nothing, false},
      {HostFailureKind::Held, FaultPlan::Take::Nothing, false},
      {HostFailureKind::ReadOnly, FaultPlan::Take::Nothing, false},
      {HostFailureKind::DeviceFault, FaultPlan::Take::Nothing, false},
      {HostFailureKind::DeviceGone, FaultPlan::Take::Nothing, false},
      {HostFailureKind::NoMedium, FaultPlan::Take::Nothing, false},
      {HostFailureKind::WrongMedium, FaultPlan::Take::Nothing, false},
      {HostFailureKind::NoSpace, FaultPlan::Take::Nothing, false},
      {HostFailureKind::None, FaultPlan::Take::Half, true},
      {HostFailureKind::None, FaultPlan::Take::Nothing, true},
  };
  constexpr std::size_t kKinds = sizeof kinds / sizeof kinds[0];
  const std::size_t call = (std::size_t{fault[0]} << 8) | fault[1];
  const Kind& kind = kinds[(fault[2] >> 1) % kKinds];
  return FaultPlan{.index = 1 + call % calls,
                   .fromThereOn = (fault[2] & 1) != 0,
                   .failure = kind.failure,
                   .take = kind.take,
                   .writesOnly = kind.writesOnly};
}

void arrange(WholeRun& run, const Setup& setup) {
  run.files.addFile("BOOKMARK.HTM", std::string(setup.input));
  if (setup.oldPage) run.files.addFile("FELDOR.HTM", std::string(kOldPage));
  if (setup.terminal) {
    run.console = setup.tinyWindow ? FakeConsoleHost::terminal(80, 1, 1)
                                   : FakeConsoleHost::terminal(80, 25, 5);
    run.console.isConsole = true;
    run.console.terminalFails = setup.consoleFails;
    if (setup.changingWindow) {
      run.console.windowChanges = {{1, 1}, {80, 2}, {300, 300},
                                   {3, 3}, {10, 2}, {80, 25}};
      run.console.changeEvery = 2;
      run.console.toggleForegroundEvery = 3;
    }
  } else {
    run.console.outputFails = setup.consoleFails;
  }
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "host fault run broke its promise: %s\n", what);
  std::abort();
}

void checkChannels(const WholeRun& run) {
  if (run.stringSpaceInUse != 0) fail("string space left in use");
  if (run.files.openHandles() != 0) fail("a handle left open");
  if (run.files.strayCalls() != 0) fail("a call on a handle not open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::optional<Setup> setup = parse(data, size);
  if (!setup) return -1;

  WholeRun clean;
  arrange(clean, *setup);
  feldor::testing_support::runWholeConversion(clean);
  checkChannels(clean);

  WholeRun run;
  arrange(run, *setup);
  const std::size_t calls = clean.files.calls().size();
  for (int f = 0; f < setup->faults && calls > 0; ++f) {
    run.files.plan(planOf(setup->fault[f], calls));
  }
  feldor::testing_support::runWholeConversion(run);
  checkChannels(run);

  if (run.status != 0 &&
      feldor::errorMessage(run.status) == "Unprintable error") {
    fail("a status that is no error of the table");
  }
  if (run.files.contents("BOOKMARK.HTM") != setup->input) {
    fail("the input was changed");
  }

  // What the host accepted of the page, and whether it was cut first.
  std::size_t accepted = 0;
  bool cut = false;
  bool created = false;
  for (const FakeFileServices::Record& call : run.files.calls()) {
    if (call.call == Call::Write) accepted += call.done;
    if (call.call == Call::Cut && call.failure == HostFailureKind::None) {
      cut = true;
    }
    if (call.call == Call::Create && call.failure == HostFailureKind::None) {
      created = true;
    }
  }
  const std::optional<std::string> page = run.page();
  const std::optional<std::string> cleanPage = clean.page();
  if (cut) {
    if (!page || !cleanPage || page->size() != accepted ||
        !cleanPage->starts_with(*page)) {
      fail("the page is not the first bytes of the fault-free page");
    }
  } else {
    std::optional<std::string> before;
    if (setup->oldPage) {
      before = std::string(kOldPage);
    } else if (created) {
      before = std::string();
    }
    if (accepted != 0 || page != before) fail("the page was touched uncut");
  }
  if (setup->faults == 0 && (run.status != clean.status || page != cleanPage)) {
    fail("two runs without faults differ");
  }
  return 0;
}
