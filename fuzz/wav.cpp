/*
 * Checks that a decoded recording can be decoded again, to the same size.
 */
#include "voice/wav.h"

#include "fuzz/target.h"

namespace orva {

void fuzz(std::string_view bytes) {
    if (const auto speech = decode_wav(bytes)) require(decode_wav(*speech).value().size() == speech->size());
}

}  // namespace orva
