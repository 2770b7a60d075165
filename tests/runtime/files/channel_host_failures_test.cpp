// Every host failure of the channels' file operations, made by the fake file
// services, and the RunError it becomes, with the state the channel is left
// in.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "runtime/assume.h"
#include "runtime/files/channel_table.h"
#include "support/fake_file_services.h"

namespace feldor {
namespace {

using testing_support::failureKindName;
using testing_support::FakeFileServices;
using Call = FakeFileServices::Call;

const ByteString kInputName = ByteString::literal("IN.TXT");
const ByteString kOutputName = ByteString::literal("OUT.TXT");

// Where in a run the host call fails.
enum class Step {
  OpenInput,         // opening the input file
  OpenExisting,      // opening an existing output file for writing
  Create,            // creating a missing output file
  OpenAfterCreate,   // opening the output file again after creating it
  CloseAfterCreate,  // closing the handle of the file just created
  ReadInLine,        // a read during readLine
  ReadInAtEnd,       // a read during atEnd
  WriteInText,       // the write-out when the 513th byte is stored
  CutInText,         // the cut before that write-out
  WriteAtClose,      // the write-out of the last part at closeAll
  CloseOutput,       // closing the output handle at closeAll
  CloseInput,        // closing the input handle at closeAll
};

struct FailureCase {
  Step step;
  HostFailureKind failure;
  int runError;
};

std::string stepName(Step step) {
  switch (step) {
    case Step::OpenInput:
      return "OpenInput";
    case Step::OpenExisting:
      return "OpenExisting";
    case Step::Create:
      return "Create";
    case Step::OpenAfterCreate:
      return "OpenAfterCreate";
    case Step::CloseAfterCreate:
      return "CloseAfterCreate";
    case Step::ReadInLine:
      return "ReadInLine";
    case Step::ReadInAtEnd:
      return "ReadInAtEnd";
    case Step::WriteInText:
      return "WriteInText";
    case Step::CutInText:
      return "CutInText";
    case Step::WriteAtClose:
      return "WriteAtClose";
    case Step::CloseOutput:
      return "CloseOutput";
    case Step::CloseInput:
      return "CloseInput";
  }
  return "?";
}

class HostFailureTest : public testing::TestWithParam<FailureCase> {
 protected:
  ScopedStringSpace space_;
  FakeFileServices files_;
  ChannelTable channels_{files_};
  const std::string firstBlock_ = std::string(512, 'a');
  const std::string rest_ = std::string(88, 'b');

  // Runs the steps of a small conversion up to and including the failing
  // one, and gives the error raised.
  std::optional<int> runUpTo(Step step) {
    try {
      ByteString line;
      switch (step) {
        case Step::OpenInput:
          channels_.openInput(kInputName, 1);
          break;
        case Step::OpenExisting:
        case Step::Create:
        case Step::OpenAfterCreate:
        case Step::CloseAfterCreate:
          channels_.openOutput(kOutputName, 2);
          break;
        case Step::ReadInLine:
          channels_.openInput(kInputName, 1);
          channels_.readLine(1, line);
          break;
        case Step::ReadInAtEnd:
          channels_.openInput(kInputName, 1);
          channels_.atEnd(1);
          break;
        case Step::WriteInText:
        case Step::CutInText:
          channels_.openOutput(kOutputName, 2);
          channels_.writeText(2, ByteString::literal(firstBlock_ + rest_));
          break;
        case Step::WriteAtClose:
        case Step::CloseOutput:
          channels_.openOutput(kOutputName, 2);
          channels_.writeText(2, ByteString::literal(rest_));
          channels_.closeAll();
          break;
        case Step::CloseInput:
          channels_.openInput(kInputName, 1);
          channels_.closeAll();
          break;
      }
    } catch (const RunError& error) {
      return error.number();
    }
    return std::nullopt;
  }

  void arrange(const FailureCase& c) {
    files_.addFile("IN.TXT", "first\r\nsecond\r\n");
    const bool outputExists = c.step != Step::Create &&
                              c.step != Step::OpenAfterCreate &&
                              c.step != Step::CloseAfterCreate;
    if (outputExists) files_.addFile("OUT.TXT", "old contents");
    switch (c.step) {
      case Step::OpenInput:
        files_.failNth(Call::OpenRead, 1, c.failure);
        break;
      case Step::OpenExisting:
        files_.failNth(Call::OpenWrite, 1, c.failure);
        break;
      case Step::Create:
        files_.failNth(Call::Create, 1, c.failure);
        break;
      case Step::OpenAfterCreate:
        files_.failNth(Call::OpenWrite, 2, c.failure);
        break;
      case Step::CloseAfterCreate:
        files_.failNth(Call::Close, 1, c.failure);
        break;
      case Step::ReadInLine:
      case Step::ReadInAtEnd:
        files_.failNth(Call::Read, 1, c.failure);
        break;
      case Step::WriteInText:
      case Step::WriteAtClose:
        files_.failNth(Call::Write, 1, c.failure);
        break;
      case Step::CutInText:
        files_.failNth(Call::Cut, 1, c.failure);
        break;
      case Step::CloseOutput:
      case Step::CloseInput:
        files_.failNth(Call::Close, 1, c.failure);
        break;
    }
  }
};

TEST_P(HostFailureTest, BecomesItsRunErrorAndLeavesChannelAsItShould) {
  const FailureCase& c = GetParam();
  arrange(c);
  EXPECT_EQ(runUpTo(c.step), c.runError);

  switch (c.step) {
    case Step::OpenInput:
    case Step::OpenExisting:
    case Step::Create:
    case Step::OpenAfterCreate:
    case Step::CloseAfterCreate:
      // A failed open leaves nothing open and takes no storage.
      EXPECT_FALSE(channels_.anyOpen());
      EXPECT_EQ(files_.openHandles(), 0u);
      EXPECT_EQ(space_.space().used(), 0);
      break;
    case Step::ReadInLine:
    case Step::ReadInAtEnd: {
      // The channel stays open and a later read goes on where it was.
      EXPECT_TRUE(channels_.anyOpen());
      ByteString line;
      channels_.readLine(1, line);
      EXPECT_EQ(line.bytes(), "first");
      break;
    }
    case Step::WriteInText:
    case Step::CutInText:
      if (c.runError == kDiskFull) {
        // Closed and released at once; the bytes not taken are lost.
        EXPECT_FALSE(channels_.anyOpen());
        EXPECT_EQ(files_.openHandles(), 0u);
        EXPECT_EQ(space_.space().used(), 0);
      } else {
        // Open, with the buffer's bytes lost and the rest of the text
        // abandoned: nothing more reaches the file. A failed cut leaves the
        // old contents.
        EXPECT_TRUE(channels_.anyOpen());
        channels_.closeAll();
        EXPECT_EQ(files_.contents("OUT.TXT"),
                  c.step == Step::CutInText ? "old contents" : "");
        EXPECT_EQ(files_.count(Call::Cut), 1u);
      }
      break;
    case Step::WriteAtClose:
    case Step::CloseOutput:
    case Step::CloseInput: {
      // Released before the error was raised, and never touched again.
      EXPECT_FALSE(channels_.anyOpen());
      EXPECT_EQ(files_.openHandles(), 0u);
      EXPECT_EQ(space_.space().used(), 0);
      const auto callsBefore = files_.calls().size();
      channels_.closeAll();
      EXPECT_EQ(files_.calls().size(), callsBefore);
      break;
    }
  }
}

// The kinds that mean the same wherever the failure comes.
std::vector<FailureCase> anywhereRows(Step step) {
  return {
      {step, HostFailureKind::Denied, kPathFileAccessError},
      {step, HostFailureKind::IsDirectory, kPathFileAccessError},
      {step, HostFailureKind::BadHandle, kPathFileAccessError},
      {step, HostFailureKind::Held, kPermissionDenied},
      {step, HostFailureKind::ReadOnly, kPermissionDenied},
      {step, HostFailureKind::DeviceFault, kDeviceIoError},
      {step, HostFailureKind::DeviceGone, kDeviceUnavailable},
      {step, HostFailureKind::NoMedium, kDiskNotReady},
      {step, HostFailureKind::WrongMedium, kDiskMediaError},
  };
}

// The kinds whose error depends on the step.
constexpr HostFailureKind kStepKinds[] = {
    HostFailureKind::NotFound,    HostFailureKind::NotADirectory,
    HostFailureKind::NoSpace,     HostFailureKind::TooLarge,
    HostFailureKind::TooManyOpen, HostFailureKind::NameTooLong,
    HostFailureKind::Other};

std::vector<FailureCase> allRows() {
  std::vector<FailureCase> rows;
  auto add = [&rows](std::vector<FailureCase> more) {
    rows.insert(rows.end(), more.begin(), more.end());
  };
  const Step everyStep[] = {
      Step::OpenInput,       Step::OpenExisting,     Step::Create,
      Step::OpenAfterCreate, Step::CloseAfterCreate, Step::ReadInLine,
      Step::ReadInAtEnd,     Step::WriteInText,      Step::CutInText,
      Step::WriteAtClose,    Step::CloseOutput,      Step::CloseInput};
  for (const Step step : everyStep) add(anywhereRows(step));

  using enum HostFailureKind;
  for (const HostFailureKind kind : kStepKinds) {
    add({{Step::OpenInput, kind, kFileNotFound}});
    // An existing output that is not found is created (no failure).
    if (kind != NotFound) add({{Step::OpenExisting, kind, kTooManyFiles}});
    add({{Step::OpenAfterCreate, kind,
          kind == NotFound ? kFileNotFound : kTooManyFiles}});
    add({{Step::Create, kind,
          kind == NotFound || kind == NotADirectory ? kFileNotFound
                                                    : kTooManyFiles}});
    for (const Step step : {Step::ReadInLine, Step::ReadInAtEnd}) {
      add({{step, kind, kDeviceIoError}});
    }
    for (const Step step :
         {Step::WriteInText, Step::WriteAtClose, Step::CutInText}) {
      add({{step, kind,
            kind == NoSpace || kind == TooLarge ? kDiskFull : kDeviceIoError}});
    }
    for (const Step step :
         {Step::CloseOutput, Step::CloseInput, Step::CloseAfterCreate}) {
      add({{step, kind, kind == NoSpace ? kDiskFull : kDeviceIoError}});
    }
  }
  return rows;
}

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << stepName(c.step) << " " << failureKindName(c.failure) << " gives "
       << c.runError;
}

INSTANTIATE_TEST_SUITE_P(Table, HostFailureTest, testing::ValuesIn(allRows()),
                         [](const testing::TestParamInfo<FailureCase>& tested) {
                           return stepName(tested.param.step) + "_" +
                                  std::string(
                                      failureKindName(tested.param.failure));
                         });

TEST(HostFailureContractTest, NoFailureHasNoErrorNumber) {
  if (!FELDOR_CHECK_CONTRACTS) GTEST_SKIP() << "contracts are not checked";
  EXPECT_DEATH(runErrorForHost(HostOperation::Read, HostFailureKind::None),
               "contract broken: kind != HostFailureKind::None");
}

// ---- Writes the host takes only in part ----------------------------------

class PartialWriteTest : public testing::Test {
 protected:
  ScopedStringSpace space_;
  FakeFileServices files_;
  ChannelTable channels_{files_};
};

TEST_F(PartialWriteTest, DiskFullAfterClosingAndReleasing) {
  files_.addFile("OUT.TXT", "old");
  channels_.openOutput(kOutputName, 2);
  files_.acceptPartOfWrite(2, 100);
  const std::string bytes(1200, 'p');
  std::optional<int> error;
  try {
    channels_.writeText(2, ByteString::literal(bytes));
  } catch (const RunError& raised) {
    error = raised.number();
  }
  EXPECT_EQ(error, kDiskFull);
  EXPECT_FALSE(channels_.anyOpen());
  EXPECT_EQ(files_.openHandles(), 0u);
  EXPECT_EQ(space_.space().used(), 0);
  // The file holds what the host took, and nothing more follows.
  EXPECT_EQ(files_.contents("OUT.TXT"), bytes.substr(0, 612));
  EXPECT_EQ(files_.writeSizes(), (std::vector<std::size_t>{512, 512}));
}

TEST_F(PartialWriteTest, PartAtCloseIsDiskFullAndOtherChannelsStayForLater) {
  files_.addFile("IN.TXT", "x");
  files_.addFile("OUT.TXT", "");
  channels_.openInput(kInputName, 1);
  channels_.openOutput(kOutputName, 2);
  channels_.openOutput(ByteString::literal("THIRD.TXT"), 3);
  channels_.writeText(2, ByteString::literal("twelve bytes"));
  channels_.writeText(3, ByteString::literal("third"));
  files_.acceptPartOfWrite(1, 5);
  std::optional<int> error;
  try {
    channels_.closeAll();
  } catch (const RunError& raised) {
    error = raised.number();
  }
  EXPECT_EQ(error, kDiskFull);
  EXPECT_EQ(files_.contents("OUT.TXT"), "twelv");
  // Channel 1 was closed before; 3 is still open until closeAll runs again.
  EXPECT_TRUE(channels_.anyOpen());
  EXPECT_EQ(files_.openHandles(), 1u);
  channels_.closeAll();
  EXPECT_FALSE(channels_.anyOpen());
  EXPECT_EQ(files_.contents("THIRD.TXT"), "third");
  EXPECT_EQ(files_.count(Call::Write), 2u);
}

}  // namespace
}  // namespace feldor
