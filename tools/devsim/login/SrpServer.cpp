// The server side leans on OpenSSL's SRP functions (deprecated since 3.0, still shipped): they are a
// reference implementation that owes nothing to the client's code.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "login/SrpServer.h"

#include "core/Bytes.h"
#include "core/Families.h"

#include <openssl/rand.h>
#include <openssl/srp.h>

#include <cstring>
#include <string>

namespace devsim {
namespace {

// Carries out the server half of an SRP exchange over OpenSSL's 1024-bit group. srpHello checks
// the identity and A, makes salt and verifier from the current password and keeps them with b and
// B in the SrpSession. srpProof depends on that state: it derives the shared secret S, checks the
// client's M1 and hands back M2 with the session key and IV. Each answer begins with a u32 that is
// filled in last, once the total length is known.
constexpr uint16_t kResultUnknownIdentity = 10001;
constexpr uint16_t kResultBadProof = 10002;
constexpr int kPad = 128;

const SRP_gN *group()
{
    static const SRP_gN *gN = SRP_get_default_gN("1024");
    return gN;
}

// Gives 128 big-endian bytes with leading zeros, the width of the modulus, so a number that
// happens to be short is still hashed at full width.
std::vector<uint8_t> pad(const BIGNUM *x)
{
    std::vector<uint8_t> out(kPad, 0);
    BN_bn2binpad(x, out.data(), kPad);
    return out;
}

std::vector<uint8_t> minimal(const BIGNUM *x)
{
    std::vector<uint8_t> out(size_t(BN_num_bytes(x)));
    BN_bn2bin(x, out.data());
    return out;
}

// A NUL-terminated text announced by a u32 length (text + NUL) at offset; advances offset past it.
bool takeText(const std::vector<uint8_t> &p, size_t &offset, std::string &text)
{
    if (offset + 4 > p.size())
        return false;
    const size_t len = get32(p.data() + offset);
    offset += 4;
    // The length is compared with what is left after offset, a difference that cannot wrap because
    // the check above has passed. The last announced byte must be the NUL.
    if (len == 0 || len > p.size() - offset || p[offset + len - 1] != 0)
        return false;
    text.assign(reinterpret_cast<const char *>(p.data() + offset), len - 1);
    offset += len;
    // Refuses a text with a NUL inside; the OpenSSL calls read C strings and would see only the
    // part before it.
    return text.size() == std::strlen(text.c_str());
}

void putText(std::vector<uint8_t> &out, const std::string &text)
{
    // The length includes the NUL: AB is announced as 3.
    append32(out, uint32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::string numberText(const std::vector<uint8_t> &digest)
{
    size_t skip = 0;
    // Drops whole zero bytes, not single digits: a digest that begins 00 0A is written from 0A on.
    // One byte is kept even if all are zero.
    while (skip + 1 < digest.size() && digest[skip] == 0)
        ++skip;
    return hexUpper(digest.data() + skip, digest.size() - skip);
}

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace

uint16_t srpHello(SrpSession &session, const Config &config, const std::vector<uint8_t> &payload,
                  std::vector<uint8_t> &answer)
{
    // Drops the state of an earlier hello. SRP_create_verifier_BN draws a random salt only when
    // the salt pointer it gets is null.
    session.clear();
    size_t offset = 4;
    std::string aText, identity;
    if (!takeText(payload, offset, aText) || !takeText(payload, offset, identity))
        return kResultUnknownIdentity;
    if (identity != toUpper(sha256HexLower(config.user)))
        return kResultUnknownIdentity;
    const SRP_gN *gN = group();
    // BN_hex2bn returns how many characters it used, so a text that stops being hexadecimal part
    // way is refused. An A that is zero modulo N is refused too, since S would then no longer
    // depend on the password.
    if (!gN || BN_hex2bn(&session.A, aText.c_str()) != int(aText.size()) ||
        !SRP_Verify_A_mod_N(session.A, gN->N))
        return kResultUnknownIdentity;
    // The user name inside the verifier is the upper-case identity hash, not the plain name; M1
    // below hashes the same text.
    if (!SRP_create_verifier_BN(identity.c_str(), accountPassword(config).c_str(), &session.salt, &session.v,
                                gN->N, gN->g))
        return kResultUnknownIdentity;
    uint8_t raw[32];
    RAND_bytes(raw, sizeof raw);
    session.b = BN_bin2bn(raw, sizeof raw, nullptr);
    session.B = SRP_Calc_B(session.b, gN->N, gN->g, session.v);
    if (!session.B)
        return kResultUnknownIdentity;
    session.identity = identity;

    char *bHex = BN_bn2hex(session.B);
    char *saltHex = BN_bn2hex(session.salt);
    answer.clear();
    append32(answer, 0);
    putText(answer, bHex);
    putText(answer, lower(saltHex)); // the client must take either case
    put32(answer.data(), uint32_t(answer.size()));
    OPENSSL_free(bHex);
    OPENSSL_free(saltHex);
    return 0;
}

uint16_t srpProof(SrpSession &session, const Config &config, const std::vector<uint8_t> &payload,
                  std::vector<uint8_t> &answer, SessionKeys &keys)
{
    const SRP_gN *gN = group();
    size_t offset = 4;
    std::string m1Text;
    // B is set only near the end of srpHello, so a proof without a completed hello stops here.
    if (!gN || !session.B || !takeText(payload, offset, m1Text))
        return kResultBadProof;

    BIGNUM *u = SRP_Calc_u(session.A, session.B, gN->N);
    BIGNUM *S = u ? SRP_Calc_server_key(session.A, session.v, u, session.b, gN->N) : nullptr;
    BN_clear_free(u);
    if (!S)
        return kResultBadProof;

    // N is hashed at 128 bytes but g without padding, as the single byte 2. A client that pads
    // both gets another M1.
    const std::vector<uint8_t> hN = sha1({pad(gN->N)});
    const std::vector<uint8_t> hg = sha1({minimal(gN->g)});
    std::vector<uint8_t> mix(hN.size());
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = uint8_t(hN[i] ^ hg[i]);
    const std::vector<uint8_t> hI =
        sha1({std::vector<uint8_t>(session.identity.begin(), session.identity.end())});
    const std::vector<uint8_t> m1 =
        sha1({mix, hI, pad(session.salt), pad(session.A), pad(session.B), pad(S)});
    // The client may send either case, but has to leave out leading zero bytes as numberText does.
    if (toUpper(m1Text) != numberText(m1)) {
        BN_clear_free(S);
        return kResultBadProof;
    }

    // M1 enters M2 as a number padded to the group's length.
    std::vector<uint8_t> m1Padded(kPad - m1.size(), 0);
    // 108 zero bytes precede the 20 bytes of the SHA-1 digest.
    m1Padded.insert(m1Padded.end(), m1.begin(), m1.end());
    std::string m2Text = numberText(sha1({pad(session.A), m1Padded, pad(S)}));
    if (config.badM2)
        m2Text[0] = m2Text[0] == 'F' ? 'E' : 'F';
    answer.clear();
    append32(answer, 0);
    putText(answer, m2Text);
    put32(answer.data(), uint32_t(answer.size()));

    // Key: the bytes of S. IV: the bytes read from S's hexadecimal text written backwards, that is the
    // bytes of S from its end with their two digits exchanged.
    const std::vector<uint8_t> s = minimal(S);
    keys = SessionKeys{};
    // If S ends in the bytes 12 3A, the IV starts A3 21. Should S have fewer than 16 bytes, the
    // remaining places keep what SessionKeys{} gave them.
    for (size_t i = 0; i < 16 && i < s.size(); ++i) {
        keys.key[i] = s[i];
        const uint8_t fromEnd = s[s.size() - 1 - i];
        keys.iv[i] = uint8_t(fromEnd << 4 | fromEnd >> 4);
    }
    BN_clear_free(S);
    return 0;
}

} // namespace devsim
