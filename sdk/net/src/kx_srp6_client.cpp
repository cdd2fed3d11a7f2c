/*
 * Carries out the client side of an SRP-6a login with SHA-1, then turns the shared secret into key
 * and iv bytes. init_user_password draws the private a and computes A; get_M1 takes the device's B
 * and salt, computes the secret S and stores both M1 and the M2 it expects back; authenticated
 * compares the device's M2 and only then fills the key area. The calls must come in that order, as
 * they use what the earlier ones stored. The SRC_Calc functions keep no state and return null on
 * failure.
 */
#include "kx_srp6_client.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace kxnet {
namespace {

// RFC 5054, appendix A: the 1,024-bit group, generator 2.
const char kGroup1024N[] =
    "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3383B4813D692C6E0"
    "E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D4982559B297BCF1885C529F566660E57EC"
    "68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B9FC61D2FC0EB06E3";
constexpr int kPadBytes = 128;
constexpr size_t kDigest = 20;

struct Group
{
    BIGNUM *N = nullptr;
    BIGNUM *g = nullptr;
    Group()
    {
        BN_hex2bn(&N, kGroup1024N);
        g = BN_new();
        if (g)
            BN_set_word(g, 2);
    }
    ~Group()
    {
        BN_free(N);
        BN_free(g);
    }
};

const Group *groupByName(const char *name)
{
    // Built once, on the first call, and kept until the program ends, so m_N and m_g may point
    // into it without owning anything.
    static const Group group1024;
    if (!name || std::strcmp(name, "1024") != 0 || !group1024.N || !group1024.g)
        return nullptr;
    return &group1024;
}

struct CtxFree
{
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<BN_CTX, CtxFree>;

struct Bytes
{
    const void *data;
    size_t len;
};

bool sha1(std::initializer_list<Bytes> parts, uint8_t out[kDigest])
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1;
    for (const Bytes &p : parts)
        ok = ok && EVP_DigestUpdate(ctx, p.data, p.len) == 1;
    unsigned int len = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, out, &len) == 1 && len == kDigest;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// PAD(x): big-endian, left-padded to the length of N; fails for a number that does not fit.
bool pad(const BIGNUM *x, std::vector<uint8_t> &out)
{
    // The number 2 becomes 127 zero bytes followed by 02.
    out.assign(kPadBytes, 0);
    return x && !BN_is_negative(x) && BN_bn2binpad(x, out.data(), kPadBytes) == kPadBytes;
}

std::vector<uint8_t> minimal(const BIGNUM *x)
{
    // No padding: 2 gives the single byte 02, and 0 gives an empty vector.
    std::vector<uint8_t> out(size_t(BN_num_bytes(x)));
    if (!out.empty())
        BN_bn2bin(x, out.data());
    return out;
}

BnPtr fromDigest(const uint8_t digest[kDigest])
{
    return BnPtr(BN_bin2bn(digest, int(kDigest), nullptr));
}

bool belowN(const BIGNUM *x, const BIGNUM *N)
{
    return x && !BN_is_negative(x) && BN_cmp(x, N) < 0;
}

// Hexadecimal text from the device, either case, no sign; bounded so that BN parsing stays cheap.
BnPtr parseHex(const char *text)
{
    if (!text)
        return nullptr;
    // Looks at no more than 513 characters, enough to tell the 512 allowed digits from a longer
    // text.
    size_t len = strnlen(text, 4 * kPadBytes + 1);
    if (len == 0 || len > 4 * kPadBytes)
        return nullptr;
    // BN_hex2bn would accept a leading minus and stop quietly at a foreign character, so the
    // characters are checked first.
    for (size_t i = 0; i < len; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return nullptr;
    BIGNUM *bn = nullptr;
    if (BN_hex2bn(&bn, text) != int(len)) {
        BN_clear_free(bn);
        return nullptr;
    }
    return BnPtr(bn);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

kx_srp6_client::kx_srp6_client()
{
    std::memset(m_keyIv, 0, sizeof m_keyIv);
}

kx_srp6_client::~kx_srp6_client()
{
    reset();
    OPENSSL_cleanse(m_keyIv, sizeof m_keyIv);
}

void kx_srp6_client::reset()
{
    // clear() alone would leave the password's bytes in the string's buffer. m_keyIv is not
    // touched here: init_user_password and the destructor wipe it themselves.
    if (!m_P.empty())
        OPENSSL_cleanse(&m_P[0], m_P.size());
    m_P.clear();
    m_I.clear();
    m_a.reset();
    m_A.reset();
    m_S.reset();
    m_textA.clear();
    m_textM1.clear();
    m_textM2.clear();
    m_N = m_g = nullptr;
}

const BIGNUM *kx_srp6_client::groupN(const char *group)
{
    const Group *g = groupByName(group);
    return g ? g->N : nullptr;
}

const BIGNUM *kx_srp6_client::groupG(const char *group)
{
    const Group *g = groupByName(group);
    return g ? g->g : nullptr;
}

bool kx_srp6_client::draw_private(uint8_t out[kPrivateBytes])
{
    return RAND_bytes(out, int(kPrivateBytes)) == 1;
}

bool kx_srp6_client::init_user_password(const char *I, const char *P, const char *group)
{
    reset();
    OPENSSL_cleanse(m_keyIv, sizeof m_keyIv);
    if (!I || !*I || !P || !groupByName(group))
        return false;
    m_N = groupN(group);
    m_g = groupG(group);
    uint8_t raw[kPrivateBytes];
    bool ok = draw_private(raw);
    if (ok)
        m_a.reset(BN_bin2bn(raw, int(kPrivateBytes), nullptr));
    OPENSSL_cleanse(raw, sizeof raw);
    if (!ok || !m_a) {
        reset();
        return false;
    }
    // Makes BN_mod_exp take its constant-time path, so that its duration does not tell about a.
    BN_set_flags(m_a.get(), BN_FLG_CONSTTIME);
    m_A = SRC_Calc_A(m_a.get(), m_N, m_g);
    if (!m_A) {
        reset();
        return false;
    }
    m_I = I;
    m_P = P;
    m_textA = bn_text(m_A.get());
    return !m_textA.empty();
}

bool kx_srp6_client::get_A(std::string &A) const
{
    if (m_textA.empty())
        return false;
    A = m_textA;
    return true;
}

bool kx_srp6_client::get_M1(const char *Btext, const char *saltText, std::string &M1)
{
    // Earlier results go first, so that authenticated() fails if this call does not get through.
    m_S.reset();
    m_textM1.clear();
    m_textM2.clear();
    if (!m_A || !m_a || m_I.empty())
        return false;
    BnPtr B = parseHex(Btext);
    BnPtr salt = parseHex(saltText);
    // With B held below N, B % N is B itself, so the zero test that follows covers the RFC's
    // condition.
    if (!B || !salt || !belowN(B.get(), m_N) || !belowN(salt.get(), m_N))
        return false;
    // RFC 5054 2.5.4: abort when B % N is zero or u is zero.
    if (BN_is_zero(B.get()))
        return false;
    BnPtr u = SRC_Calc_u(m_A.get(), B.get(), m_N);
    if (!u || BN_is_zero(u.get()))
        return false;
    BnPtr x = SRC_Calc_x(salt.get(), m_I, m_P);
    if (!x)
        return false;
    BnPtr S = SRC_Calc_S(m_N, B.get(), m_g, x.get(), m_a.get(), u.get());
    if (!S)
        return false;
    BnPtr m1 = SRC_Calc_M1(m_N, m_g, m_I, salt.get(), m_A.get(), B.get(), S.get());
    if (!m1)
        return false;
    BnPtr m2 = SRC_Calc_M2(m_N, m_A.get(), m1.get(), S.get());
    if (!m2)
        return false;
    m_S = std::move(S);
    m_textM1 = bn_text(m1.get());
    m_textM2 = bn_text(m2.get());
    M1 = m_textM1;
    return !m_textM1.empty() && !m_textM2.empty();
}

bool kx_srp6_client::authenticated(const char *M2)
{
    if (!M2 || m_textM2.empty() || !m_S)
        return false;
    // Counts up to one character past the expected length, so a longer M2 fails on length. The
    // comparison is on text as BN_bn2hex writes it: upper case, without leading zero bytes.
    size_t len = strnlen(M2, m_textM2.size() + 1);
    if (len != m_textM2.size() || std::memcmp(M2, m_textM2.data(), len) != 0)
        return false;
    derive_key_iv(m_S.get(), m_keyIv, m_keyIv + kKeyIvArea);
    return true;
}

void kx_srp6_client::get_key_iv(const uint8_t *&key, const uint8_t *&iv) const
{
    // Both point into this object and are good only while it lives; init_user_password wipes the
    // bytes they lead to.
    key = m_keyIv;
    iv = m_keyIv + kKeyIvArea;
}

BnPtr kx_srp6_client::SRC_Calc_A(const BIGNUM *a, const BIGNUM *N, const BIGNUM *g)
{
    CtxPtr ctx(BN_CTX_new());
    BnPtr A(BN_new());
    if (!ctx || !A || !a || !N || !g || BN_mod_exp(A.get(), g, a, N, ctx.get()) != 1)
        return nullptr;
    return A;
}

BnPtr kx_srp6_client::SRC_Calc_k(const BIGNUM *N, const BIGNUM *g)
{
    std::vector<uint8_t> n, pg;
    uint8_t digest[kDigest];
    // k = SHA1(N | PAD(g)), over 128 + 128 bytes: g is padded here, though not in SRC_Calc_M1.
    if (!pad(N, n) || !pad(g, pg) || !sha1({{n.data(), n.size()}, {pg.data(), pg.size()}}, digest))
        return nullptr;
    return fromDigest(digest);
}

BnPtr kx_srp6_client::SRC_Calc_u(const BIGNUM *A, const BIGNUM *B, const BIGNUM *N)
{
    std::vector<uint8_t> pa, pb;
    uint8_t digest[kDigest];
    if (!N || !belowN(A, N) || !belowN(B, N) || !pad(A, pa) || !pad(B, pb) ||
        !sha1({{pa.data(), pa.size()}, {pb.data(), pb.size()}}, digest))
        return nullptr;
    return fromDigest(digest);
}

BnPtr kx_srp6_client::SRC_Calc_x(const BIGNUM *salt, const std::string &I, const std::string &P)
{
    if (!salt)
        return nullptr;
    uint8_t inner[kDigest], digest[kDigest];
    // x = SHA1(salt | SHA1(I ":" P)). The salt goes in without leading zero bytes, so the text
    // 00AB is hashed as the byte AB, whereas SRC_Calc_M1 pads it to 128 bytes.
    std::vector<uint8_t> s = minimal(salt);
    bool ok = sha1({{I.data(), I.size()}, {":", 1}, {P.data(), P.size()}}, inner) &&
              sha1({{s.data(), s.size()}, {inner, kDigest}}, digest);
    OPENSSL_cleanse(inner, sizeof inner);
    return ok ? fromDigest(digest) : nullptr;
}

BnPtr kx_srp6_client::SRC_Calc_S(const BIGNUM *N, const BIGNUM *B, const BIGNUM *g, const BIGNUM *x,
                                 const BIGNUM *a, const BIGNUM *u)
{
    if (!N || !B || !g || !x || !a || !u)
        return nullptr;
    CtxPtr ctx(BN_CTX_new());
    BnPtr k = SRC_Calc_k(N, g);
    BnPtr gx(BN_new()), kgx(BN_new()), base(BN_new()), ux(BN_new()), exponent(BN_new()), S(BN_new());
    if (!ctx || !k || !gx || !kgx || !base || !ux || !exponent || !S)
        return nullptr;
    BN_set_flags(exponent.get(), BN_FLG_CONSTTIME);
    // S = (B - k * g^x)^(a + u * x) mod N. The exponent is a plain sum, not reduced by N, while
    // BN_mod_sub brings a negative difference back into range. With the small numbers N=23, g=5,
    // k=3, x=4, B=10, a=6, u=2: g^x is 4, k times that is 12, the base 10 - 12 becomes 21, the
    // exponent is 14 and S is 8.
    if (BN_mod_exp(gx.get(), g, x, N, ctx.get()) != 1 ||
        BN_mod_mul(kgx.get(), k.get(), gx.get(), N, ctx.get()) != 1 ||
        BN_mod_sub(base.get(), B, kgx.get(), N, ctx.get()) != 1 || BN_mul(ux.get(), u, x, ctx.get()) != 1 ||
        BN_add(exponent.get(), a, ux.get()) != 1 ||
        BN_mod_exp(S.get(), base.get(), exponent.get(), N, ctx.get()) != 1)
        return nullptr;
    return S;
}

BnPtr kx_srp6_client::SRC_Calc_M1(const BIGNUM *N, const BIGNUM *g, const std::string &I, const BIGNUM *salt,
                                  const BIGNUM *A, const BIGNUM *B, const BIGNUM *S)
{
    if (!N || !g || !belowN(salt, N) || !belowN(A, N) || !belowN(B, N) || !belowN(S, N))
        return nullptr;
    std::vector<uint8_t> pn, ps, pa, pb, pS;
    if (!pad(N, pn) || !pad(salt, ps) || !pad(A, pa) || !pad(B, pb) || !pad(S, pS))
        return nullptr;
    // g is hashed as its one byte 02, N at full length; the other side has to use the same forms
    // or M1 will differ.
    std::vector<uint8_t> gMin = minimal(g);
    uint8_t hN[kDigest], hg[kDigest], hI[kDigest], digest[kDigest];
    if (!sha1({{pn.data(), pn.size()}}, hN) || !sha1({{gMin.data(), gMin.size()}}, hg) ||
        !sha1({{I.data(), I.size()}}, hI))
        return nullptr;
    for (size_t i = 0; i < kDigest; ++i)
        hN[i] ^= hg[i];
    // M1 = SHA1(H(N) xor H(g) | H(I) | PAD(salt) | PAD(A) | PAD(B) | PAD(S)), over 20 + 20 + 4 *
    // 128 = 552 bytes.
    bool ok = sha1({{hN, kDigest},
                    {hI, kDigest},
                    {ps.data(), ps.size()},
                    {pa.data(), pa.size()},
                    {pb.data(), pb.size()},
                    {pS.data(), pS.size()}},
                   digest);
    OPENSSL_cleanse(pS.data(), pS.size());
    return ok ? fromDigest(digest) : nullptr;
}

BnPtr kx_srp6_client::SRC_Calc_M2(const BIGNUM *N, const BIGNUM *A, const BIGNUM *M1, const BIGNUM *S)
{
    if (!N || !belowN(A, N) || !belowN(M1, N) || !belowN(S, N))
        return nullptr;
    std::vector<uint8_t> pa, pm, pS;
    uint8_t digest[kDigest];
    if (!pad(A, pa) || !pad(M1, pm) || !pad(S, pS))
        return nullptr;
    // M2 = SHA1(PAD(A) | PAD(M1) | PAD(S)); M1 has at most 20 bytes, so its padding is at least
    // 108 zeros.
    bool ok = sha1({{pa.data(), pa.size()}, {pm.data(), pm.size()}, {pS.data(), pS.size()}}, digest);
    OPENSSL_cleanse(pS.data(), pS.size());
    return ok ? fromDigest(digest) : nullptr;
}

bool kx_srp6_client::hex_to_string(const uint8_t *bytes, size_t n, char *out, size_t capacity)
{
    // Needs 2 * n digits and a NUL: 20 bytes want a capacity of 41.
    if (!out || (n && !bytes) || 2 * n >= capacity)
        return false;
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 15];
    }
    out[2 * n] = '\0';
    return true;
}

bool kx_srp6_client::string_to_hex(const char *text, size_t n, uint8_t *out, size_t capacity)
{
    // Turns digits into bytes, "4F" into 0x4F. A bad digit further on leaves the earlier bytes in
    // out, so the caller must discard it on failure.
    if (!text || !out || n == 0 || n % 2 != 0 || n / 2 > capacity)
        return false;
    for (size_t i = 0; i < n; i += 2) {
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i / 2] = uint8_t(hi << 4 | lo);
    }
    return true;
}

void kx_srp6_client::derive_key_iv(const BIGNUM *S, uint8_t *key, uint8_t *iv)
{
    std::memset(key, 0, kKeyIvArea);
    std::memset(iv, 0, kKeyIvArea);
    std::string text = bn_text(S);
    if (text.empty() || text.size() % 2 != 0) {
        OPENSSL_cleanse(&text[0], text.size());
        return;
    }
    // The key is the text of S read as bytes, the iv the same digits read backwards: 12AB gives
    // key 12 AB and iv BA 21. A failed iv clears the key, so the key is not left set without its
    // iv.
    if (string_to_hex(text.data(), text.size(), key, kKeyIvArea)) {
        std::reverse(text.begin(), text.end());
        if (!string_to_hex(text.data(), text.size(), iv, kKeyIvArea))
            std::memset(key, 0, kKeyIvArea);
    }
    OPENSSL_cleanse(&text[0], text.size());
}

std::string kx_srp6_client::bn_text(const BIGNUM *bn)
{
    if (!bn)
        return {};
    char *hex = BN_bn2hex(bn);
    if (!hex)
        return {};
    std::string text(hex);
    // BN_bn2hex allocates with OpenSSL's allocator, so OpenSSL frees it; the text may be the
    // secret S, so it is wiped first, with its NUL.
    OPENSSL_clear_free(hex, text.size() + 1);
    return text;
}

} // namespace kxnet
