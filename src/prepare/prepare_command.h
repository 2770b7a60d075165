// The command line of feldor-prepare: which export to read and where the
// rewrite goes, the usage and the version, the notes and the errors, and
// the exit status. It reads and writes only through the PrepareIo seam.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/prepare_io.h"

namespace feldor::prepare {

std::string prepareUsageText();
std::string prepareVersionText();

// Runs the command on its arguments (the program's name left out) and
// gives its exit status: 0 when the export was rewritten (notes may have
// been written to standard error); 1 when it could not be read or the
// rewrite written, when standard output is the export itself, when the
// export holds no bytes or no bookmark and no folder, and when memory ran
// out; 2 for a usage error.
int runPrepareCommand(std::span<const std::string_view> arguments,
                      PrepareIo& io);

}  // namespace feldor::prepare
