// The client's SRP-6 numbers against OpenSSL's own SRP functions (deprecated in 3.0, still shipped).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "kx_srp6_client.h"
#include "support/NetTestSupport.h"

#include <openssl/rand.h>
#include <openssl/srp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace kxnet;

namespace {

// Deleter for numbers that OpenSSL hands out as raw pointers; it wipes the value before the memory
// is released.
struct BnFree
{
    void operator()(BIGNUM *b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Reads the bytes as a big-endian number, the most significant byte first.
Bn fromBytes(const uint8_t *p, size_t n)
{
    return Bn(BN_bin2bn(p, int(n), nullptr));
}

// Uses the client's own formatting, so that a string comparison with its output fails only when
// the numbers differ.
std::string text(const BIGNUM *bn)
{
    return kx_srp6_client::bn_text(bn);
}

/** A client whose private value is chosen by the test. */
class FixedClient : public kx_srp6_client
{
public:
    // Copies 32 bytes, so the caller's array must be at least that long but need not outlive the
    // call.
    explicit FixedClient(const uint8_t a[32]) { std::memcpy(m_a, a, 32); }

protected:
    // Takes the place of the random draw. With a known private value the test can work out A, u
    // and S by itself and compare them with what the client produces.
    bool draw_private(uint8_t out[kPrivateBytes]) override
    {
        std::memcpy(out, m_a, 32);
        return true;
    }

private:
    uint8_t m_a[32];
};

// The device's side with OpenSSL: verifier, b, B.
struct OpenSslServer
{
    // Points into OpenSSL's built-in table, so it is neither freed nor changed here.
    const SRP_gN *gN = SRP_get_default_gN("1024");
    // Both must start as null: that makes SRP_create_verifier_BN draw a new salt and allocate both
    // numbers, which this struct then owns.
    BIGNUM *salt = nullptr, *v = nullptr;
    Bn b, B;
    OpenSslServer(const std::string &I, const std::string &P)
    {
        SRP_create_verifier_BN(I.c_str(), P.c_str(), &salt, &v, gN->N, gN->g);
        uint8_t raw[32];
        RAND_bytes(raw, sizeof raw);
        b = fromBytes(raw, sizeof raw);
        // Needs the verifier made above as well as b, so the order of these steps is fixed.
        B.reset(SRP_Calc_B(b.get(), gN->N, gN->g, v));
    }
    // Frees the two raw pointers. The Bn members already rule out copying the struct, so they
    // cannot be freed twice.
    ~OpenSslServer()
    {
        BN_clear_free(salt);
        BN_clear_free(v);
    }
};

// Passed on as text, not converted to bytes, so the case of its letters counts in the hash. Client
// and server must be given the same string.
const std::string kIdentity = "8C6976E5B5410415BDE908BD4DEE15DFB167A9C873FC4BB8A81F6F2AB448A918";

} // namespace

TEST(Srp, GroupIsThe1024BitGroupOfRfc5054)
{
    const SRP_gN *gN = SRP_get_default_gN("1024");
    ASSERT_NE(gN, nullptr);
    EXPECT_EQ(BN_cmp(kx_srp6_client::groupN("1024"), gN->N), 0);
    EXPECT_EQ(BN_cmp(kx_srp6_client::groupG("1024"), gN->g), 0);
    // Only the 1024-bit group is offered; another name gives null and no substitute.
    EXPECT_EQ(kx_srp6_client::groupN("2048"), nullptr);
}

TEST(Srp, NumbersAgreeWithOpenSsl)
{
    const SRP_gN *gN = SRP_get_default_gN("1024");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Round 0 covers the empty password; later rounds use "pw1" to "pw5". Salt, a and b are
        // drawn anew in each round.
        const std::string password = round == 0 ? "" : "pw" + std::to_string(round);
        OpenSslServer server(kIdentity, password);
        uint8_t rawA[32];
        RAND_bytes(rawA, sizeof rawA);
        Bn a = fromBytes(rawA, sizeof rawA);

        BnPtr A = kx_srp6_client::SRC_Calc_A(a.get(), gN->N, gN->g);
        Bn refA(SRP_Calc_A(a.get(), gN->N, gN->g));
        ASSERT_TRUE(A && refA);
        EXPECT_EQ(BN_cmp(A.get(), refA.get()), 0);

        BnPtr u = kx_srp6_client::SRC_Calc_u(A.get(), server.B.get(), gN->N);
        Bn refU(SRP_Calc_u(refA.get(), server.B.get(), gN->N));
        EXPECT_EQ(BN_cmp(u.get(), refU.get()), 0);

        BnPtr x = kx_srp6_client::SRC_Calc_x(server.salt, kIdentity, password);
        Bn refX(SRP_Calc_x(server.salt, kIdentity.c_str(), password.c_str()));
        EXPECT_EQ(BN_cmp(x.get(), refX.get()), 0);

        // k is not exported by OpenSSL; B = k v + g^b built with the client's k must equal OpenSSL's B.
        BnPtr k = kx_srp6_client::SRC_Calc_k(gN->N, gN->g);
        Bn kv(BN_new()), gb(BN_new()), B(BN_new());
        BN_CTX *ctx = BN_CTX_new();
        BN_mod_mul(kv.get(), k.get(), server.v, gN->N, ctx);
        BN_mod_exp(gb.get(), gN->g, server.b.get(), gN->N, ctx);
        BN_mod_add(B.get(), kv.get(), gb.get(), gN->N, ctx);
        BN_CTX_free(ctx);
        EXPECT_EQ(BN_cmp(B.get(), server.B.get()), 0);

        BnPtr S = kx_srp6_client::SRC_Calc_S(gN->N, server.B.get(), gN->g, x.get(), a.get(), u.get());
        Bn refClientS(SRP_Calc_client_key(gN->N, server.B.get(), gN->g, refX.get(), a.get(), refU.get()));
        // The server reaches S from A, the verifier and b, without x or a. Agreement with the
        // client's S shows that both ends would derive the same key.
        Bn serverS(SRP_Calc_server_key(refA.get(), server.v, refU.get(), server.b.get(), gN->N));
        EXPECT_EQ(BN_cmp(S.get(), refClientS.get()), 0);
        EXPECT_EQ(BN_cmp(S.get(), serverS.get()), 0);

        // The whole exchange with the same a: S of get_M1 derives the key and IV.
        FixedClient client(rawA);
        ASSERT_TRUE(client.init_user_password(kIdentity.c_str(), password.c_str(), "1024"));
        std::string textA, M1;
        ASSERT_TRUE(client.get_A(textA));
        EXPECT_EQ(textA, text(refA.get()));
        ASSERT_TRUE(client.get_M1(text(server.B.get()).c_str(), text(server.salt).c_str(), M1));
        // Built from the server's S and the reference A, so a match proves that the client arrived
        // at the same S inside get_M1, which does not return it.
        BnPtr m1 = kx_srp6_client::SRC_Calc_M1(gN->N, gN->g, kIdentity, server.salt, refA.get(),
                                               server.B.get(), serverS.get());
        EXPECT_EQ(M1, text(m1.get()));
        BnPtr m2 = kx_srp6_client::SRC_Calc_M2(gN->N, refA.get(), m1.get(), serverS.get());
        // Must come before get_key_iv is of use: without an accepted proof the key reads as zeros.
        ASSERT_TRUE(client.authenticated(text(m2.get()).c_str()));

        const uint8_t *key = nullptr, *iv = nullptr;
        client.get_key_iv(key, iv);
        std::vector<uint8_t> s(size_t(BN_num_bytes(serverS.get())));
        BN_bn2bin(serverS.get(), s.data());
        // The key is S from the front; the IV is S from the back with the halves of each byte
        // swapped. If S ends in 0xAB, iv[0] is 0xBA.
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(key[i], s[i]);
            uint8_t fromEnd = s[s.size() - 1 - i];
            EXPECT_EQ(iv[i], uint8_t(fromEnd << 4 | fromEnd >> 4));
        }
    }
}

TEST(Srp, KeyAndIvFollowTheTextOfS)
{
    struct Case
    {
        const char *why;
        const char *S;
        std::vector<uint8_t> key, iv;
    };
    // For 12AB the key is 12 AB, and the IV takes AB and then 12, each with its digits swapped: BA
    // 21. In 00C5F1 the leading zero byte is no part of the number, so the key starts at C5.
    const Case cases[] = {
        {"two bytes", "12AB", {0x12, 0xAB}, {0xBA, 0x21}},
        {"leading zero byte dropped", "00C5F1", {0xC5, 0xF1}, {0x1F, 0x5C}},
        {"zero leaves both empty", "0", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        BIGNUM *S = nullptr;
        BN_hex2bn(&S, c.S);
        // Filled with 0xFF so that the zeros expected after the derived bytes prove that all 1024
        // bytes of both buffers get written.
        std::vector<uint8_t> key(1024, 0xFF), iv(1024, 0xFF);
        kx_srp6_client::derive_key_iv(S, key.data(), iv.data());
        BN_free(S);
        std::vector<uint8_t> expectKey = c.key, expectIv = c.iv;
        expectKey.resize(1024, 0);
        expectIv.resize(1024, 0);
        EXPECT_EQ(key, expectKey);
        EXPECT_EQ(iv, expectIv);
    }
}

TEST(Srp, RefusesBadNumbersFromTheDevice)
{
    const SRP_gN *gN = SRP_get_default_gN("1024");
    const std::string N = text(gN->N);
    // A copy, because adding to gN->N itself would change the group that OpenSSL shares with every
    // other user.
    Bn nPlus1(BN_dup(gN->N));
    BN_add_word(nPlus1.get(), 1);
    OpenSslServer server(kIdentity, "pw");
    const std::string goodB = text(server.B.get()), goodSalt = text(server.salt);
    struct Case
    {
        const char *why;
        std::string B, salt;
    };
    // Each row spoils one value of a good pair. N + 1 leaves 1 modulo N, so a test for zero alone
    // would let it through. BN_hex2bn accepts a minus sign and stops quietly at the first
    // character that is no digit, so the last two rows need a check of the text itself.
    const Case cases[] = {
        {"B zero (B mod N = 0)", "0", goodSalt},
        {"B equal to N", N, goodSalt},
        {"B above N", text(nPlus1.get()), goodSalt},
        {"salt equal to N", goodB, N},
        {"empty B", "", goodSalt},
        {"empty salt", goodB, ""},
        {"negative B", "-" + goodB, goodSalt},
        {"B not hexadecimal", goodB.substr(0, 10) + "XYZ", goodSalt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        kx_srp6_client client;
        ASSERT_TRUE(client.init_user_password(kIdentity.c_str(), "pw", "1024"));
        std::string M1;
        EXPECT_FALSE(client.get_M1(c.B.c_str(), c.salt.c_str(), M1));
        // After a refused get_M1 there is no proof to compare with, so no text may pass as one.
        EXPECT_FALSE(client.authenticated("00"));
    }
    kx_srp6_client client;
    std::string M1;
    ASSERT_TRUE(client.init_user_password(kIdentity.c_str(), "pw", "1024"));
    std::string lowerB = goodB;
    std::transform(lowerB.begin(), lowerB.end(), lowerB.begin(), ::tolower);
    // Numbers are read in either case, unlike the proof, which must match letter for letter.
    EXPECT_TRUE(client.get_M1(lowerB.c_str(), goodSalt.c_str(), M1)) << "either case is taken";
}

TEST(Srp, ProofMustMatchExactly)
{
    OpenSslServer server(kIdentity, "pw");
    const SRP_gN *gN = SRP_get_default_gN("1024");
    // The remaining 29 bytes are zero; a fixed value is enough here, as the server side still
    // varies.
    uint8_t rawA[32] = {1, 2, 3};
    FixedClient client(rawA);
    ASSERT_TRUE(client.init_user_password(kIdentity.c_str(), "pw", "1024"));
    std::string textA, M1;
    ASSERT_TRUE(client.get_A(textA));
    ASSERT_TRUE(client.get_M1(text(server.B.get()).c_str(), text(server.salt).c_str(), M1));
    Bn A;
    BIGNUM *raw = nullptr;
    BN_hex2bn(&raw, textA.c_str());
    A.reset(raw);
    Bn u(SRP_Calc_u(A.get(), server.B.get(), gN->N));
    // The device's route to S, used because the client does not give its own out.
    Bn S(SRP_Calc_server_key(A.get(), server.v, u.get(), server.b.get(), gN->N));
    BIGNUM *m1 = nullptr;
    BN_hex2bn(&m1, M1.c_str());
    BnPtr m2 = kx_srp6_client::SRC_Calc_M2(gN->N, A.get(), m1, S.get());
    BN_free(m1);
    const std::string good = text(m2.get());
    std::string lower = good, longer = good + "0", changed = good;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // Picks a digit that differs from the one in place: '1' becomes '2', anything else becomes
    // '1'.
    changed[3] = changed[3] == '1' ? '2' : '1';
    for (const std::string &bad : {lower, longer, changed, good.substr(1)}) {
        EXPECT_FALSE(client.authenticated(bad.c_str())) << bad;
        const uint8_t *key = nullptr, *iv = nullptr;
        client.get_key_iv(key, iv);
        // A refused proof must leave the key at zero, not at the value derived from S.
        EXPECT_EQ(std::vector<uint8_t>(key, key + 16), std::vector<uint8_t>(16, 0));
    }
    // The same client takes the right proof after four wrong ones, so a refusal does not end the
    // exchange.
    EXPECT_TRUE(client.authenticated(good.c_str()));
}

TEST(Srp, StartNeedsAnIdentityAndTheGroup)
{
    kx_srp6_client client;
    std::string A;
    EXPECT_FALSE(client.get_A(A));
    EXPECT_FALSE(client.init_user_password("", "pw", "1024"));
    // A null password is refused, while the empty one below is a valid password.
    EXPECT_FALSE(client.init_user_password(kIdentity.c_str(), nullptr, "1024"));
    EXPECT_FALSE(client.init_user_password(kIdentity.c_str(), "pw", "2048"));
    EXPECT_TRUE(client.init_user_password(kIdentity.c_str(), "", "1024"));
    EXPECT_TRUE(client.get_A(A));
    EXPECT_FALSE(A.empty());
}

TEST(Srp, HexHelpers)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    char out[8];
    // Three bytes need six digits and a NUL, so 7 is the smallest size that works.
    EXPECT_FALSE(kx_srp6_client::hex_to_string(bytes, 3, out, 6)) << "no room for the NUL";
    ASSERT_TRUE(kx_srp6_client::hex_to_string(bytes, 3, out, 7));
    EXPECT_STREQ(out, "00AB7F");

    struct Case
    {
        const char *why;
        const char *text;
        size_t capacity;
        bool ok;
    };
    const Case cases[] = {
        {"mixed case", "00aB7f", 3, true},     {"odd length", "0AB", 3, false}, {"empty", "", 3, false},
        {"over capacity", "00AB7F", 2, false}, {"not a digit", "0G", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        uint8_t buf[4] = {};
        EXPECT_EQ(kx_srp6_client::string_to_hex(c.text, std::strlen(c.text), buf, c.capacity), c.ok);
        // The output is compared only on success; what a refused text leaves in the buffer is not
        // laid down.
        if (c.ok) {
            EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), std::vector<uint8_t>(bytes, bytes + 3));
        }
    }
}
