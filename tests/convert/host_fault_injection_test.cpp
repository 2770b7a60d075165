// Every host file call of a whole run failed, every way the host can fail
// it. A clean run of each input gives the list of its calls; then each call
// is failed with each failure kind, once alone and once with every call
// from it on failing too, and the run must end as the error mapping
// promises: the right status and report, FELDOR.HTM holding exactly the
// bytes the host accepted, every channel closed once and never used after,
// and all string space given back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion_cases.h"
#include "runtime/files/channel_table.h"
#include "runtime/run/run_error.h"
#include "support/corpus.h"
#include "support/expected_output.h"
#include "support/temp_dir.h"
#include "support/whole_run.h"

namespace feldor {
namespace {

using testing_support::FakeFileServices;
using testing_support::WholeRun;
using Call = FakeFileServices::Call;
using Record = FakeFileServices::Record;
using FaultPlan = FakeFileServices::FaultPlan;

// The ways a host call can fail.
struct FailureKind {
  const char* name;
  // The failure reported; None for a write that stops short.
  HostFailureKind failure;
  FaultPlan::Take take = FaultPlan::Take::Nothing;
  bool writesOnly = false;
};

const std::vector<FailureKind>& failureKinds() {
  static const std::vector<FailureKind> kinds = {
      {"not found", HostFailureKind::NotFound},
      {"denied", HostFailureKind::Denied},
      {"held by another program", HostFailureKind::Held},
      {"write-protected", HostFailureKind::ReadOnly},
      {"I/O error", HostFailureKind::DeviceFault},
      {"device gone", HostFailureKind::DeviceGone},
      {"no medium", HostFailureKind::NoMedium},
      {"wrong medium", HostFailureKind::WrongMedium},
      {"partial write", HostFailureKind::None, FaultPlan::Take::Half, true},
      {"nothing written", HostFailureKind::None, FaultPlan::Take::Nothing,
       true},
  };
  return kinds;
}

const char* callName(Call call) {
  switch (call) {
    case Call::OpenRead:
      return "openRead";
    case Call::OpenWrite:
      return "openWrite";
    case Call::Create:
      return "create";
    case Call::Read:
      return "read";
    case Call::Write:
      return "write";
    case Call::Cut:
      return "cut";
    case Call::Close:
      return "close";
    default:
      return "a call this driver does not know";
  }
}

bool failed(const Record& call) {
  return call.failure != HostFailureKind::None ||
         (call.call == Call::Write && call.done < call.requested);
}

// The first opening of the output for writing finds no file, and the file
// is then created: that NotFound is no failure of the run.
bool absorbed(const std::vector<Record>& calls, std::size_t at) {
  if (calls[at].call != Call::OpenWrite ||
      calls[at].failure != HostFailureKind::NotFound) {
    return false;
  }
  for (std::size_t before = 0; before < at; ++before) {
    if (calls[before].call == Call::OpenWrite) return false;
  }
  return true;
}

// The error number the mapping promises for this failed call.
std::optional<int> promisedError(const Record& call) {
  switch (call.call) {
    case Call::OpenRead:
      return runErrorForHost(HostOperation::OpenRead, call.failure);
    case Call::OpenWrite:
      // Gone again right after it was created.
      if (call.failure == HostFailureKind::NotFound) return kFileNotFound;
      return runErrorForHost(HostOperation::OpenWrite, call.failure);
    case Call::Create:
      return runErrorForHost(HostOperation::Create, call.failure);
    case Call::Read:
      return runErrorForHost(HostOperation::Read, call.failure);
    case Call::Write:
      return writeOutError(call.failure, call.done, call.requested);
    case Call::Cut:
      return runErrorForHost(HostOperation::WriteOut, call.failure);
    case Call::Close:
      return runErrorForHost(HostOperation::Close, call.failure);
    default:
      // A new kind of host call: say here what its failures become.
      return std::nullopt;
  }
}

// The messages of the fatal error reports on standard output, in order, or
// nothing when it holds anything but whole reports.
std::optional<std::vector<std::string>> reportMessages(std::string text) {
  static const std::regex report(
      "^\r\n([^\r\n]+) in module FELDOR   at address [0-9A-F]{4}:[0-9A-F]{4}"
      "\r\n");
  std::vector<std::string> messages;
  std::smatch match;
  while (!text.empty()) {
    if (!std::regex_search(text, match, report)) return std::nullopt;
    messages.push_back(match[1]);
    text = match.suffix();
  }
  return messages;
}

struct InputCase {
  const char* name;
  std::optional<std::string> input;    // nothing when it is not here
  std::optional<std::string> oldPage;  // FELDOR.HTM before the run
  // Standard output a terminal whose window starts with one row and changes
  // size during the run, while the run goes to the background and back.
  bool changingWindow = false;
};

void PrintTo(const InputCase& c, std::ostream* out) {
  *out << c.name;
}

// Links with long titles and descriptions, and folders with long names:
// lines that span several 512-byte blocks of the input, and output lines
// that span several blocks of the page.
std::string longLinesInput() {
  std::string body;
  for (int entry = 1; entry <= 12; ++entry) {
    const std::string n = std::to_string(entry);
    body += "<DT><H3 FOLDED ADD_DATE=\"" + n + "\">Folder " + n +
            std::string(300 + 90 * entry, 'f') + "</H3>\r\n";
    body += "<DD>" + std::string(200, 'd') + "\r\n<DL><p>\r\n";
    body += "<DT><A HREF=\"http://example.org/" + n + "/" +
            std::string(400 + 50 * entry, 'u') + "\" ADD_DATE=\"" + n +
            "\">Title " + std::string(500 + 70 * entry, 't') + "</A>\r\n";
    body += "<DD>Description " + std::string(700 + 60 * entry, 'x') + "\r\n";
    body += "<HR>\r\n</DL><p>\r\n";
  }
  return conversion_cases::header() + body;
}

std::vector<InputCase> inputCases() {
  const std::string example = testing_support::workedExampleInput();
  const auto exported =
      testing_support::readCorpusFile("netscape4-unix-latin1-dd.htm");
  return {
      {"WorkedExample", example, std::nullopt},
      {"WorkedExampleOverAnOldPage", example, std::string(3000, 'o')},
      {"WorkedExampleInAChangingWindow", example, std::nullopt, true},
      {"LongLinesAcrossBlocks", longLinesInput(), std::nullopt},
      {"CorpusExportWithCrLf",
       exported ? std::optional(testing_support::withCrLf(*exported))
                : std::nullopt,
       std::nullopt},
  };
}

void arrange(WholeRun& run, const InputCase& c) {
  run.files.addFile("BOOKMARK.HTM", *c.input);
  if (c.oldPage) run.files.addFile("FELDOR.HTM", *c.oldPage);
  if (c.changingWindow) {
    run.console = testing_support::FakeConsoleHost::terminal(80, 1, 1);
    run.console.tick = std::chrono::milliseconds(20);
    run.console.windowChanges = {{1, 1}, {80, 2}, {300, 300}, {3, 3}, {80, 25}};
    run.console.changeEvery = 2;
    run.console.toggleForegroundEvery = 3;
  }
}

class HostFaultInjectionTest : public testing::TestWithParam<InputCase> {
 protected:
  // What is wrong with the run of one combination; empty when nothing is.
  std::string check(const WholeRun& clean, const WholeRun& run,
                    std::size_t index, bool once) const;
};

std::string HostFaultInjectionTest::check(const WholeRun& clean,
                                          const WholeRun& run,
                                          std::size_t index, bool once) const {
  std::ostringstream problems;
  const InputCase& c = GetParam();
  const std::vector<Record>& calls = run.files.calls();
  const std::string cleanPage = *clean.page();

  if (calls.size() < index ||
      calls[index - 1].call != clean.files.calls()[index - 1].call) {
    problems << "the run did not make the same calls up to the failing one; ";
    return problems.str();
  }

  // The first failure the run does not absorb ends it.
  std::optional<std::size_t> first;
  for (std::size_t at = 0; at < calls.size() && !first; ++at) {
    if (failed(calls[at]) && !absorbed(calls, at)) first = at;
  }
  if (once && first && *first != index - 1) {
    problems << "a call other than the failed one failed; ";
  }
  const int expected = first ? promisedError(calls[*first]).value_or(-1) : 0;
  if (expected < 0) {
    problems << "no mapping known for a failed " << callName(calls[*first].call)
             << "; ";
  }
  if (run.status != expected) {
    problems << "status " << run.status << ", the mapping promises " << expected
             << "; ";
  }

  // One report for the first failure, then one for each later failure,
  // in that order; a channel whose write-out failed is closed at once and
  // the outcome of that close is not looked at.
  std::vector<std::string> reports;
  if (first) {
    reports.emplace_back(errorMessage(expected));
    for (std::size_t at = *first + 1; at < calls.size(); ++at) {
      const Record& previous = calls[at - 1];
      const bool closeAfterFailedWriteOut =
          calls[at].call == Call::Close && failed(previous) &&
          (previous.call == Call::Write || previous.call == Call::Cut) &&
          previous.name == calls[at].name;
      if (failed(calls[at]) && !closeAfterFailedWriteOut) {
        reports.emplace_back(
            errorMessage(promisedError(calls[at]).value_or(0)));
      }
    }
  }
  const auto messages = reportMessages(run.console.standardOutput);
  if (!messages) {
    problems << "standard output holds more than reports: "
             << testing::PrintToString(run.console.standardOutput) << "; ";
  } else if (*messages != reports) {
    problems << "reports " << testing::PrintToString(*messages) << ", expected "
             << testing::PrintToString(reports) << "; ";
  }
  if (!clean.console.outputBytes.starts_with(run.console.outputBytes)) {
    problems << "the progress shown is not the clean run's up to the end; ";
  }

  // The page: the clean page up to what the host accepted, or as it was
  // before anything was cut.
  std::size_t accepted = 0;
  bool cut = false;
  bool created = false;
  for (const Record& call : calls) {
    if (call.call == Call::Write) accepted += call.done;
    if (call.call == Call::Cut && call.failure == HostFailureKind::None)
      cut = true;
    if (call.call == Call::Create && call.failure == HostFailureKind::None)
      created = true;
  }
  const std::optional<std::string> page = run.page();
  std::optional<std::string> wanted;
  if (cut) {
    wanted = cleanPage.substr(0, accepted);
    if (accepted > cleanPage.size()) problems << "more bytes than the page; ";
  } else {
    if (accepted != 0) problems << "bytes written before the cut; ";
    wanted = c.oldPage ? c.oldPage
             : created ? std::optional<std::string>("")
                       : std::nullopt;
  }
  if (page != wanted) {
    problems << "FELDOR.HTM holds " << (page ? page->size() : 0)
             << (page ? " bytes" : " (absent)") << ", expected "
             << (wanted ? wanted->size() : 0)
             << (wanted ? " bytes" : " (absent)")
             << (page && wanted && page->size() == wanted->size()
                     ? " of other content"
                     : "")
             << "; ";
  }
  if (run.files.contents("BOOKMARK.HTM") != *c.input) {
    problems << "the input was changed; ";
  }

  // The channels.
  if (run.files.strayCalls() != 0) {
    problems << run.files.strayCalls()
             << " calls on a handle that was not open; ";
  }
  if (run.files.openHandles() != 0) {
    problems << run.files.openHandles() << " handles left open; ";
  }
  if (run.stringSpaceInUse != 0) {
    problems << "string space in use afterwards: " << run.stringSpaceInUse
             << "; ";
  }
  return problems.str();
}

TEST_P(HostFaultInjectionTest, EveryCallFailedEveryWay) {
  const InputCase& c = GetParam();
  if (!c.input) GTEST_SKIP() << "the corpus is not here";
  const auto started = std::chrono::steady_clock::now();

  WholeRun clean;
  arrange(clean, c);
  testing_support::runWholeConversion(clean);
  ASSERT_EQ(clean.status, 0) << clean.console.standardOutput;
  if (c.changingWindow) {
    ASSERT_GT(clean.console.windowChangesMade, 2) << "the window changed";
  }
  ASSERT_TRUE(clean.page());
  ASSERT_EQ(clean.files.openHandles(), 0u);
  ASSERT_EQ(clean.files.strayCalls(), 0u);
  const std::vector<Record>& cleanCalls = clean.files.calls();

  int combinations = 0;
  int notApplicable = 0;
  int failures = 0;
  constexpr int kFailuresShown = 10;
  for (std::size_t index = 1; index <= cleanCalls.size(); ++index) {
    for (const FailureKind& kind : failureKinds()) {
      if (kind.writesOnly && cleanCalls[index - 1].call != Call::Write) {
        ++notApplicable;
        continue;
      }
      for (const bool once : {true, false}) {
        WholeRun run;
        arrange(run, c);
        run.files.plan({.index = index,
                        .fromThereOn = !once,
                        .failure = kind.failure,
                        .take = kind.take,
                        .writesOnly = kind.writesOnly});
        testing_support::runWholeConversion(run);
        ++combinations;
        const std::string problems = check(clean, run, index, once);
        if (!problems.empty() && ++failures <= kFailuresShown) {
          ADD_FAILURE() << "call " << index << " ("
                        << callName(cleanCalls[index - 1].call) << " of "
                        << cleanCalls[index - 1].name << ") failing "
                        << (once ? "once" : "from there on") << " with "
                        << kind.name << ": " << problems;
        }
      }
    }
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  EXPECT_EQ(failures, 0) << "combinations that went wrong";
  std::cout
      << c.name << ": " << cleanCalls.size() << " host calls, " << combinations
      << " combinations run (" << notApplicable
      << " write-only kinds paired with a call that is no write are none), in "
      << took.count() << " ms\n";
  RecordProperty("combinations", combinations);
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostFaultInjectionTest,
                         testing::ValuesIn(inputCases()),
                         [](const testing::TestParamInfo<InputCase>& tested) {
                           return tested.param.name;
                         });

}  // namespace
}  // namespace feldor
