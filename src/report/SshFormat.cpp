#include "report/SshFormat.h"

#include <cctype>
#include <cstring>

namespace sshformat {

namespace {

constexpr std::string_view kKeyType = "ssh-ed25519";
constexpr std::string_view kSigMagic = "SSHSIG";
constexpr std::string_view kSigBegin = "-----BEGIN SSH SIGNATURE-----";
constexpr std::string_view kSigEnd = "-----END SSH SIGNATURE-----";
constexpr std::string_view kKeyBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kKeyEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kKeyMagic{"openssh-key-v1\0", 15};
// Far more than any signature or key of this kind needs.
constexpr size_t kMaxArmored = 64 * 1024;

void PutU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void PutString(std::string& out, std::string_view s) {
    PutU32(out, static_cast<uint32_t>(s.size()));
    out.append(s);
}

// Reads the wire form: every read is checked against what is left.
class Wire {
  public:
    explicit Wire(std::string_view bytes) : b_(bytes) {}
    bool U32(uint32_t& v) {
        if (b_.size() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b_[i]);
        b_.remove_prefix(4);
        return true;
    }
    bool String(std::string_view& s) {
        uint32_t len = 0;
        if (!U32(len) || len > b_.size()) return false;
        s = b_.substr(0, len);
        b_.remove_prefix(len);
        return true;
    }
    bool Raw(size_t n, std::string_view& s) {
        if (n > b_.size()) return false;
        s = b_.substr(0, n);
        b_.remove_prefix(n);
        return true;
    }
    std::string_view Rest() const { return b_; }
    bool Done() const { return b_.empty(); }

  private:
    std::string_view b_;
};

// The base64 between a begin and an end line, the lines joined; false when the
// text is not that one block (blank lines and a final line break allowed).
bool Dearmor(std::string_view text, std::string_view begin, std::string_view end,
             std::string& bytes) {
    if (text.size() > kMaxArmored) return false;
    std::string b64;
    bool inside = false, ended = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (ended) {
            if (!line.empty()) return false;
        } else if (!inside) {
            if (line != begin) return false;
            inside = true;
        } else if (line == end) {
            ended = true;
        } else {
            for (char c : line)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' ||
                      c == '='))
                    return false;
            b64.append(line);
        }
    }
    return ended && reportcrypto::FromBase64(b64, bytes);
}

std::string Armor(std::string_view bytes, std::string_view begin, std::string_view end) {
    const std::string b64 = reportcrypto::Base64(bytes);
    std::string out(begin);
    out += '\n';
    for (size_t at = 0; at < b64.size(); at += 70) {
        out.append(b64, at, 70);
        out += '\n';
    }
    out.append(end);
    out += '\n';
    return out;
}

// What an SSHSIG signature signs.
std::string SignedData(std::string_view ns, std::string_view reserved, std::string_view hashName,
                       std::string_view digest) {
    std::string d(kSigMagic);
    PutString(d, ns);
    PutString(d, reserved);
    PutString(d, hashName);
    PutString(d, digest);
    return d;
}

}  // namespace

std::string PublicKeyBlob(std::string_view publicKey) {
    std::string blob;
    PutString(blob, kKeyType);
    PutString(blob, publicKey);
    return blob;
}

std::string Fingerprint(std::string_view publicKey) {
    std::string b64 = reportcrypto::Base64(reportcrypto::Sha256(PublicKeyBlob(publicKey)));
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return "SHA256:" + b64;
}

std::string PublicKeyLine(std::string_view publicKey, std::string_view comment) {
    std::string line = std::string(kKeyType) + " " + reportcrypto::Base64(PublicKeyBlob(publicKey));
    if (!comment.empty()) line += " " + std::string(comment);
    return line;
}

bool Ed25519FromBlob(std::string_view blob, std::string& publicKey) {
    Wire w(blob);
    std::string_view type, key;
    if (!w.String(type) || type != kKeyType || !w.String(key) || key.size() != 32 || !w.Done())
        return false;
    publicKey.assign(key);
    return true;
}

bool ReadOpenSshPrivateKey(std::string_view text, reportcrypto::SigningKey& key,
                           std::string& error) {
    std::string bytes;
    if (!Dearmor(text, kKeyBegin, kKeyEnd, bytes)) {
        error = "the key file is not an OpenSSH private key";
        return false;
    }
    Wire w(bytes);
    std::string_view magic, cipher, kdf, kdfOptions, publicBlob, privateList;
    uint32_t count = 0;
    if (!w.Raw(kKeyMagic.size(), magic) || magic != kKeyMagic || !w.String(cipher) ||
        !w.String(kdf) || !w.String(kdfOptions) || !w.U32(count)) {
        error = "the OpenSSH private key is damaged";
        return false;
    }
    if (cipher != "none" || kdf != "none") {
        error =
            "the OpenSSH private key is protected by a passphrase: remove it with "
            "ssh-keygen -p, or keep it in a file only you may read";
        return false;
    }
    std::string publicKey;
    if (count != 1 || !w.String(publicBlob) || !Ed25519FromBlob(publicBlob, publicKey)) {
        error = "the OpenSSH private key file holds no single ed25519 key";
        return false;
    }
    uint32_t check1 = 0, check2 = 0;
    std::string_view type, pub, priv, comment;
    if (!w.String(privateList) || !w.Done()) {
        error = "the OpenSSH private key is damaged";
        return false;
    }
    Wire p(privateList);
    if (!p.U32(check1) || !p.U32(check2) || check1 != check2 || !p.String(type) ||
        type != kKeyType || !p.String(pub) || pub != publicKey || !p.String(priv) ||
        priv.size() != 64 || priv.substr(32) != publicKey || !p.String(comment)) {
        error = "the OpenSSH private key is damaged";
        return false;
    }
    // Padding 1, 2, 3, ... up to the cipher's block.
    const std::string_view pad = p.Rest();
    for (size_t i = 0; i < pad.size(); ++i)
        if (static_cast<unsigned char>(pad[i]) != i + 1) {
            error = "the OpenSSH private key is damaged";
            return false;
        }
    key.seed.assign(priv.substr(0, 32));
    key.publicKey = publicKey;
    // The seed must give the public key it claims.
    if (reportcrypto::Sign(key, "check").empty() ||
        !reportcrypto::Verify(key.publicKey, "check", reportcrypto::Sign(key, "check"))) {
        error = "the OpenSSH private key does not match its public key";
        return false;
    }
    return true;
}

std::string WriteOpenSshPrivateKey(const reportcrypto::SigningKey& key, std::string_view comment) {
    std::string check;
    if (!reportcrypto::RandomBytes(4, check)) check = "kelv";
    std::string list = check + check;
    PutString(list, kKeyType);
    PutString(list, key.publicKey);
    PutString(list, key.seed + key.publicKey);
    PutString(list, comment);
    for (char pad = 1; list.size() % 8 != 0; ++pad) list += pad;
    std::string bytes(kKeyMagic);
    PutString(bytes, "none");
    PutString(bytes, "none");
    PutString(bytes, "");
    PutU32(bytes, 1);
    PutString(bytes, PublicKeyBlob(key.publicKey));
    PutString(bytes, list);
    return Armor(bytes, kKeyBegin, kKeyEnd);
}

std::string ArmoredSignature(const reportcrypto::SigningKey& key, std::string_view ns,
                             std::string_view sha512) {
    if (sha512.size() != 64 || ns.empty()) return {};
    const std::string value = reportcrypto::Sign(key, SignedData(ns, "", "sha512", sha512));
    if (value.empty()) return {};
    std::string signature;
    PutString(signature, kKeyType);
    PutString(signature, value);
    std::string blob(kSigMagic);
    PutU32(blob, 1);
    PutString(blob, PublicKeyBlob(key.publicKey));
    PutString(blob, ns);
    PutString(blob, "");
    PutString(blob, "sha512");
    PutString(blob, signature);
    return Armor(blob, kSigBegin, kSigEnd);
}

bool CheckArmoredSignature(std::string_view armored, std::string_view ns, std::string_view sha512,
                           std::string& publicKey, std::string& error) {
    std::string blob;
    if (!Dearmor(armored, kSigBegin, kSigEnd, blob)) {
        error = "not an SSH signature";
        return false;
    }
    Wire w(blob);
    std::string_view magic, keyBlob, sigNs, reserved, hashName, signature;
    uint32_t version = 0;
    if (!w.Raw(kSigMagic.size(), magic) || magic != kSigMagic || !w.U32(version) || version != 1 ||
        !w.String(keyBlob) || !w.String(sigNs) || !w.String(reserved) || !w.String(hashName) ||
        !w.String(signature) || !w.Done()) {
        error = "the SSH signature is damaged";
        return false;
    }
    if (!Ed25519FromBlob(keyBlob, publicKey)) {
        error = "the SSH signature is not made with an ed25519 key";
        return false;
    }
    if (sigNs != ns) {
        error = "the SSH signature is for another use (namespace \"" +
                std::string(sigNs.substr(0, 64)) + "\")";
        return false;
    }
    if (hashName != "sha512") {
        error = "the SSH signature uses another hash than sha512";
        return false;
    }
    Wire s(signature);
    std::string_view type, value;
    if (!s.String(type) || type != kKeyType || !s.String(value) || !s.Done()) {
        error = "the SSH signature is damaged";
        return false;
    }
    if (!reportcrypto::Verify(publicKey, SignedData(sigNs, reserved, hashName, sha512), value)) {
        error = "the SSH signature does not match the report";
        return false;
    }
    return true;
}

}  // namespace sshformat
