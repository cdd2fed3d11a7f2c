// Feeds fuzz bytes as what a camera sent so far to a snapshot request: the head evaluation must stay
// within the bytes, and what it reports must be consistent with them.
#include "http/HttpAnswer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2 * kxonvif::kMaxAnswerHead)
        return 0;
    const std::string received(reinterpret_cast<const char *>(data), size);
    const kxonvif::AnswerHead head = kxonvif::evaluateAnswerHead(received);
    if (head.kind != kxonvif::AnswerHead::Incomplete && head.headSize > received.size())
        std::abort();
    if (head.kind == kxonvif::AnswerHead::Body && head.status != 200)
        std::abort();
    if (head.kind == kxonvif::AnswerHead::Challenge && (head.status != 401 || head.challenges.empty()))
        std::abort();
    const kxonvif::ChosenAuth chosen = kxonvif::chooseAuth(head.challenges);
    if ((chosen.scheme == kxonvif::ChosenAuth::Digest) == chosen.digestChallenges.empty())
        std::abort();
    return 0;
}
