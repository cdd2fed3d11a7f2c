/*
 * Reads the head of an HTTP answer from the bytes collected so far and picks the authentication
 * scheme for a refused request. evaluateAnswerHead keeps no state: the caller passes the whole
 * buffer again after each read until the kind is no longer Incomplete. The challenges it gathers
 * from a 401 are what chooseAuth then takes.
 */
#include "http/HttpAnswer.h"

#include <cctype>
#include <strings.h>

namespace kxonvif {

namespace {

std::string trimmed(const std::string &text)
{
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t'))
        ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t'))
        --b;
    return text.substr(a, b - a);
}

bool sameName(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The auth scheme a challenge starts with ("" for none).
std::string schemeOf(const std::string &challenge)
{
    // For example, " Digest realm=x" gives "Digest", and a lone "Basic" without parameters gives
    // "Basic".
    const std::string text = trimmed(challenge);
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ',')
        ++end;
    return text.substr(0, end);
}

} // namespace

AnswerHead evaluateAnswerHead(const std::string &received)
{
    AnswerHead head;
    const std::size_t blank = received.find("\r\n\r\n");
    if (blank == std::string::npos) {
        head.kind = received.size() > kMaxAnswerHead ? AnswerHead::Failed : AnswerHead::Incomplete;
        return head;
    }
    // Failed stands from here on, so each early return below refuses the answer; the kind changes
    // at the end, after every header line was read.
    head.kind = AnswerHead::Failed;
    // The 4 counts the two line breaks: with the blank line found at 40, the body starts at index
    // 44.
    head.headSize = blank + 4;
    if (blank + 4 > kMaxAnswerHead)
        return head;
    // Some cameras answer a refused login with this text and a success status.
    if (received.find("Login error") != std::string::npos) {
        head.loginError = true;
        return head;
    }
    // Without the closing line breaks the last header line finds no "\r\n", which sets lineEnd to
    // npos and ends the loop.
    const std::string text = received.substr(0, blank);
    std::size_t lineEnd = text.find("\r\n");
    const std::string statusLine = text.substr(0, lineEnd);
    // "HTTP/1.x NNN reason"
    if (statusLine.size() < 12 || statusLine.compare(0, 7, "HTTP/1.") != 0 || statusLine[8] != ' ' ||
        !std::isdigit(static_cast<unsigned char>(statusLine[9])) ||
        !std::isdigit(static_cast<unsigned char>(statusLine[10])) ||
        !std::isdigit(static_cast<unsigned char>(statusLine[11])) ||
        (statusLine.size() > 12 && statusLine[12] != ' '))
        return head;
    // The checks above leave exactly three digits here, so stoi cannot throw; "HTTP/1.1 200 OK"
    // gives 200.
    head.status = std::stoi(statusLine.substr(9, 3));

    bool lengthSeen = false, lengthBad = false, transferCoded = false;
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = text.find("\r\n", start);
        const std::string line =
            text.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return head; // not a header line (folded lines are obsolete and not taken)
        const std::string name = line.substr(0, colon);
        const std::string value = trimmed(line.substr(colon + 1));
        if (sameName(name, "Content-Length")) {
            uint64_t length = 0;
            // Eighteen digits always fit into 64 bits. A longer or non-numeric value makes length
            // meaningless, but digits is false then and lengthBad refuses the body.
            bool digits = !value.empty() && value.size() <= 18;
            for (char c : value) {
                digits = digits && std::isdigit(static_cast<unsigned char>(c));
                length = length * 10 + uint64_t(c - '0');
            }
            // Differing lengths leave the body's end unknown.
            if (!digits || (lengthSeen && length != head.contentLength))
                lengthBad = true;
            // The same length sent twice passes; 100 followed by 200 sets lengthBad, which no
            // later line clears.
            head.contentLength = length;
            lengthSeen = true;
        } else if (sameName(name, "Transfer-Encoding")) {
            transferCoded = true;
        } else if (sameName(name, "WWW-Authenticate") && !value.empty()) {
            head.challenges.push_back(value);
        }
    }
    if (head.status == 200 && !lengthBad && !transferCoded) {
        head.kind = AnswerHead::Body;
        head.closeDelimited = !lengthSeen;
    } else if (head.status == 401 && !head.challenges.empty())
        head.kind = AnswerHead::Challenge;
    return head;
}

// Basic beside Digest gives Digest, Basic beside an unknown scheme gives Unusable, and an empty
// list gives None. All Digest challenges are kept, so the caller can go on to the next when it
// cannot answer one.
ChosenAuth chooseAuth(const std::vector<std::string> &challenges)
{
    ChosenAuth chosen;
    bool basic = false, other = false;
    for (const std::string &challenge : challenges) {
        const std::string scheme = schemeOf(challenge);
        if (sameName(scheme, "Digest"))
            chosen.digestChallenges.push_back(trimmed(challenge));
        else if (sameName(scheme, "Basic"))
            basic = true;
        else if (!scheme.empty())
            other = true;
    }
    if (!chosen.digestChallenges.empty())
        chosen.scheme = ChosenAuth::Digest;
    else if (basic && !other)
        chosen.scheme = ChosenAuth::Basic;
    else if (basic || other)
        chosen.scheme = ChosenAuth::Unusable;
    return chosen;
}

} // namespace kxonvif
