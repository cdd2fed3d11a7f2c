// The head of a camera's HTTP answer to a snapshot request, read as far as the client needs it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kxonvif {

struct AnswerHead
{
    enum Kind
    {
        Incomplete, // no blank line yet
        Failed,     // nothing to deliver and nothing to answer
        Body,       // 200: the body follows, Content-Length bytes or up to the connection's end
        Challenge,  // 401 with WWW-Authenticate
    };
    Kind kind = Incomplete;
    int status = 0;
    std::size_t headSize = 0;            // bytes up to and including the blank line
    uint64_t contentLength = 0;          // Body, unless closeDelimited
    bool closeDelimited = false;         // Body without Content-Length: it ends when the peer closes
    std::vector<std::string> challenges; // every WWW-Authenticate value, in order
    bool loginError = false;             // the camera's own refusal text
};

/** Heads longer than this are refused rather than collected without end. */
constexpr std::size_t kMaxAnswerHead = 64 * 1024;

/** Evaluates the bytes received so far. Only a 200 without transfer coding (which this client does not
 *  read) and with one Content-Length or none gives Body, only a 401 naming a challenge gives Challenge. */
AnswerHead evaluateAnswerHead(const std::string &received);

/** How to answer a set of challenges: Digest whenever one is offered, Basic only when it is the only
 *  scheme offered (it shows the password to anyone on the path). */
struct ChosenAuth
{
    enum Scheme
    {
        None,   // no scheme named
        Digest, // value: the Digest challenge to answer
        Basic,
        Unusable, // Digest offered but none can be answered, or another scheme beside Basic
    };
    Scheme scheme = None;
    std::vector<std::string> digestChallenges; // Digest: every Digest challenge, in order offered
};
ChosenAuth chooseAuth(const std::vector<std::string> &challenges);

} // namespace kxonvif
