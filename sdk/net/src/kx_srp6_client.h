#pragma once
#include <openssl/bn.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kxnet {

struct BnClearFree
{
    void operator()(BIGNUM *bn) const { BN_clear_free(bn); }
};
/** An owned big number, cleared when freed. */
using BnPtr = std::unique_ptr<BIGNUM, BnClearFree>;

/** Client side of the SRP-6 login on the 1,024-bit group of RFC 5054 (SHA-1), and the session key and
 *  IV derived from its premaster secret. One per socket; not locked. */
class kx_srp6_client
{
public:
    static constexpr size_t kKeyIvArea = 1024;
    static constexpr size_t kPrivateBytes = 32;

    kx_srp6_client();
    virtual ~kx_srp6_client();
    kx_srp6_client(const kx_srp6_client &) = delete;
    kx_srp6_client &operator=(const kx_srp6_client &) = delete;

    /** Starts an exchange: needs a non-empty identity I (P may be empty); group "1024" only. Draws the
     *  private value, computes A, clears key and IV. */
    bool init_user_password(const char *I, const char *P, const char *group);
    /** Text of A (upper-case hexadecimal); false before init_user_password. */
    bool get_A(std::string &A) const;
    /** Computes u, x, S, M1 and the expected M2 from the device's B and salt texts (either case). */
    bool get_M1(const char *B, const char *salt, std::string &M1);
    /** True only when M2 equals the expected text exactly; then fills key and IV. */
    bool authenticated(const char *M2);
    /** The two 1,024-byte areas; the envelope uses the first 16 bytes of each. */
    void get_key_iv(const uint8_t *&key, const uint8_t *&iv) const;

    /** Group parameters by name ("1024"); null for another name. Owned by the library. */
    static const BIGNUM *groupN(const char *group);
    static const BIGNUM *groupG(const char *group);

    // The arithmetic, each step on its own so that it can be checked against other implementations.
    // PAD(x) is x big-endian, left-padded with zeros to the byte length of N. Null on failure.
    static BnPtr SRC_Calc_A(const BIGNUM *a, const BIGNUM *N, const BIGNUM *g); // g^a mod N
    static BnPtr SRC_Calc_k(const BIGNUM *N, const BIGNUM *g);                  // SHA1(N | PAD(g))
    static BnPtr SRC_Calc_u(const BIGNUM *A, const BIGNUM *B, const BIGNUM *N); // SHA1(PAD(A) | PAD(B))
    static BnPtr SRC_Calc_x(const BIGNUM *salt, const std::string &I, const std::string &P);
    /** S = (B - k g^x)^(a + u x) mod N. */
    static BnPtr SRC_Calc_S(const BIGNUM *N, const BIGNUM *B, const BIGNUM *g, const BIGNUM *x,
                            const BIGNUM *a, const BIGNUM *u);
    /** SHA1((SHA1(PAD(N)) xor SHA1(g)) | SHA1(I) | PAD(salt) | PAD(A) | PAD(B) | PAD(S)); salt, A, B, S < N.
     */
    static BnPtr SRC_Calc_M1(const BIGNUM *N, const BIGNUM *g, const std::string &I, const BIGNUM *salt,
                             const BIGNUM *A, const BIGNUM *B, const BIGNUM *S);
    /** SHA1(PAD(A) | PAD(M1) | PAD(S)); A, M1, S < N. */
    static BnPtr SRC_Calc_M2(const BIGNUM *N, const BIGNUM *A, const BIGNUM *M1, const BIGNUM *S);

    /** Upper-case hexadecimal text of n bytes; refused when 2n >= capacity. */
    static bool hex_to_string(const uint8_t *bytes, size_t n, char *out, size_t capacity);
    /** Pairs of hexadecimal digits (either case) to bytes; refused when n is odd, 0, more than twice the
     *  capacity, or a character is not a digit. */
    static bool string_to_hex(const char *text, size_t n, uint8_t *out, size_t capacity);
    /** Key bytes from the upper-case text of S, IV bytes from that text reversed; both zero when the
     *  text has an odd number of digits (S = 0). */
    static void derive_key_iv(const BIGNUM *S, uint8_t *key, uint8_t *iv);
    /** Upper-case hexadecimal text of a number, two digits per byte without leading zero bytes. */
    static std::string bn_text(const BIGNUM *bn);

protected:
    /** Source of the private value a; tests give a fixed one. */
    virtual bool draw_private(uint8_t out[kPrivateBytes]);

private:
    void reset();

    const BIGNUM *m_N = nullptr;
    const BIGNUM *m_g = nullptr;
    std::string m_I;
    std::string m_P;
    BnPtr m_a;
    BnPtr m_A;
    BnPtr m_S;
    std::string m_textA;
    std::string m_textM1;
    std::string m_textM2;
    uint8_t m_keyIv[2 * kKeyIvArea];
};

} // namespace kxnet
