#include "report/ReportCrypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/SafeFiles.h"
#include "report/SshFormat.h"

namespace reportcrypto {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

bool ReadSmallFile(const std::string& path, std::string& out, std::string& error) {
    // Non-blocking: a FIFO put in the key's place must not hang the run.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the key file: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0 ||
        st.st_size > 65536) {
        ::close(fd);
        error = "the key file must be a small regular file that only its owner may read";
        return false;
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0) error = "cannot read the key file";
    return n == 0;
}

bool KeyFromPkey(EVP_PKEY* pkey, SigningKey& key) {
    if (!pkey || EVP_PKEY_get_id(pkey) != EVP_PKEY_ED25519) return false;
    size_t len = 32;
    key.seed.assign(32, '\0');
    key.publicKey.assign(32, '\0');
    if (EVP_PKEY_get_raw_private_key(pkey, reinterpret_cast<unsigned char*>(key.seed.data()),
                                     &len) != 1 ||
        len != 32)
        return false;
    len = 32;
    return EVP_PKEY_get_raw_public_key(pkey, reinterpret_cast<unsigned char*>(key.publicKey.data()),
                                       &len) == 1 &&
           len == 32;
}

}  // namespace

std::string Sha256(std::string_view bytes) {
    unsigned char md[32];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<char*>(md), len);
}

Sha512Stream::Sha512Stream() {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ctx_ = ctx;
    ok_ = ctx && EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) == 1;
}

Sha512Stream::~Sha512Stream() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha512Stream::Update(std::string_view bytes) {
    if (ok_ && !bytes.empty())
        ok_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()) == 1;
}

std::string Sha512Stream::Final() {
    unsigned char md[64];
    unsigned int len = 0;
    if (!ok_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), md, &len) != 1 || len != 64)
        return {};
    ok_ = false;
    return std::string(reinterpret_cast<char*>(md), len);
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

bool FromBase64(std::string_view text, std::string& bytes) {
    if (text.size() % 4 != 0) return false;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return false;
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (!text.empty() && text.back() == '=') --len;
    if (text.size() > 1 && text[text.size() - 2] == '=') --len;
    out.resize(len);
    bytes = std::move(out);
    // Only the one encoding of these bytes counts.
    return Base64(bytes) == text;
}

bool RandomBytes(size_t count, std::string& out) {
    out.assign(count, '\0');
    return RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) == 1;
}

std::string NewUuid() {
    std::string b;
    if (!RandomBytes(16, b)) return {};
    b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
    const std::string h = Hex(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
           "-" + h.substr(20);
}

std::string FileSha256(const std::string& path) {
    std::string why;
    const int fd = fsys::OpenForReading(path, why);
    if (fd < 0) return {};
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<char> buf(1 << 16);
    ssize_t n = 0;
    while (ok && (n = ::read(fd, buf.data(), buf.size())) > 0)
        ok = EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n)) == 1;
    ::close(fd);
    unsigned char md[32];
    unsigned int len = 0;
    if (!ok || n < 0 || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return {};
    return Hex(std::string_view(reinterpret_cast<char*>(md), len));
}

std::string Fingerprint(std::string_view publicKey) {
    return "SHA256:" + Hex(Sha256(publicKey));
}

bool LoadKey(const std::string& path, SigningKey& key, std::string& error) {
    std::string pem;
    if (!ReadSmallFile(path, pem, error)) return false;
    // The form ssh-keygen writes, for an organisation's key made with it.
    if (pem.find("-----BEGIN OPENSSH PRIVATE KEY-----") != std::string::npos)
        return sshformat::ReadOpenSshPrivateKey(pem, key, error);
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    PKey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
              EVP_PKEY_free);
    if (!KeyFromPkey(pkey.get(), key)) {
        error = "the key file holds no Ed25519 private key";
        return false;
    }
    return true;
}

bool LoadOrCreateKey(const std::string& path, SigningKey& key, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return LoadKey(path, key, error);
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
        error = "no key could be made";
        return false;
    }
    PKey pkey(raw, EVP_PKEY_free);
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        !KeyFromPkey(pkey.get(), key)) {
        error = "no key could be made";
        return false;
    }
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    fsys::NewFile file;
    std::string why;
    if (!file.Create(path, 0600, why)) {
        error = "cannot create the key file: " + why;
        return false;
    }
    if (::write(file.Fd(), data, static_cast<size_t>(len)) != len || !file.Sync()) {
        file.Discard();  // ours: made just now, and only while the name leads to it
        error = "cannot write the key file";
        return false;
    }
    return true;
}

std::string Sign(const SigningKey& key, std::string_view message) {
    if (!key.Valid()) return {};
    PKey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(key.seed.data()),
                                           key.seed.size()),
              EVP_PKEY_free);
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string sig(64, '\0');
    size_t len = sig.size();
    if (!pkey || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        return {};
    sig.resize(len);
    return sig;
}

bool Verify(std::string_view publicKey, std::string_view message, std::string_view signature) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    PKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(publicKey.data()),
                                          publicKey.size()),
              EVP_PKEY_free);
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return pkey && ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace reportcrypto
