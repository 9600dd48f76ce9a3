#pragma once

#include "async/blocking.h"
#include "platform/files.h"

namespace orva {

/// A private folder for the files of one run of a program. It holds a file or two, so removing it, as the
/// run ends in whatever way, does not hold up the loop.
inline Task<IoResult<TemporaryFolder>> make_scratch_folder() {
    return blocking([] { return TemporaryFolder::create("orva-voice-"); });
}

}  // namespace orva
