// A program run on a terminal that the test plays itself: a fresh pseudo
// terminal whose controlling side the program gets as its controlling
// terminal on standard input, output and error, the way a terminal window
// starts its shell. The test reads what the program writes, answers its
// questions (or not, or wrongly), types keys and hangs up.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace feldor::testing_support {

class PseudoTerminal {
 public:
  // Starts `commandLine` through sh -c in `directory`, on a terminal of
  // `columns` x `rows`, with `environment` ("NAME=value") added to the
  // test's own. Signals are at their defaults, as a terminal window leaves
  // them.
  PseudoTerminal(const std::string& commandLine,
                 const std::filesystem::path& directory,
                 const std::vector<std::string>& environment, int columns = 80,
                 int rows = 24);
  ~PseudoTerminal();  // hangs up, then kills and reaps the program
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The process started: the shell, or the program it became (exec).
  pid_t pid() const { return pid_; }

  // Everything the program has written so far, read as it comes.
  const std::string& output() const { return output_; }
  // Reads until what was written since `from` holds `text`, or `within`
  // passes; whether it came.
  bool waitFor(std::string_view text, std::chrono::milliseconds within,
               std::size_t from = 0);
  // Reads whatever comes for `span`.
  void readFor(std::chrono::milliseconds span);

  // Bytes as the terminal sends them: typed keys, or answers.
  void type(std::string_view bytes) const;

  // The terminal's mode now (the program's side and the test's share it).
  bool echoes() const;
  bool readsLines() const;

  // Closes the terminal, as when its window is closed.
  void hangUp();

  // Reads to the end of the output, then waits for the program: its exit
  // status (128 + n after signal n), or nothing if it did not end within
  // `within`.
  std::optional<int> finish(std::chrono::milliseconds within);

 private:
  bool readSome(std::chrono::milliseconds within);

  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
};

}  // namespace feldor::testing_support
