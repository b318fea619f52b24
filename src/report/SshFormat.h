#pragma once
// The OpenSSH forms of the report key, so that people check reports with the
// tools they have: the public key as an `ssh-ed25519 ...` line and its
// `SHA256:...` fingerprint as ssh-keygen prints them, the private key file that
// `ssh-keygen -t ed25519 -N ''` writes, and detached signatures in the SSHSIG
// format (`ssh-keygen -Y sign` / `-Y verify`). Encoded and decoded here from the
// formats' documentation; the cryptography itself is libcrypto's.
#include <cstdint>
#include <string>
#include <string_view>

#include "report/ReportCrypto.h"

namespace sshformat {

// The namespace of every report signature; `-n` of ssh-keygen -Y verify.
inline constexpr std::string_view kReportNamespace = "kelvane-report";

// The key's wire form: string "ssh-ed25519", string key.
std::string PublicKeyBlob(std::string_view publicKey);
// "SHA256:" and the unpadded base64 of the SHA-256 of the wire form.
std::string Fingerprint(std::string_view publicKey);
// "ssh-ed25519 AAAA..." and, when given, a space and the comment.
std::string PublicKeyLine(std::string_view publicKey, std::string_view comment = {});
// The 32 key bytes of a wire form of type ssh-ed25519; false for any other.
bool Ed25519FromBlob(std::string_view blob, std::string& publicKey);

// An unencrypted ed25519 key in the "-----BEGIN OPENSSH PRIVATE KEY-----" form.
// False with `error` for another kind, an encrypted one or a damaged file.
bool ReadOpenSshPrivateKey(std::string_view text, reportcrypto::SigningKey& key,
                           std::string& error);
// The same form, for a key made here (tests, and ssh tools that want it).
std::string WriteOpenSshPrivateKey(const reportcrypto::SigningKey& key, std::string_view comment);

// The armored SSHSIG signature (hash sha512) of a message whose SHA-512 digest
// is `sha512`; empty on failure.
std::string ArmoredSignature(const reportcrypto::SigningKey& key, std::string_view ns,
                             std::string_view sha512);

// Checks an armored SSHSIG signature (hash sha512, as Kelvane and ssh-keygen
// make them) over the message with this SHA-512 digest, in namespace `ns`.
// `publicKey` is the key it names. False with `error` otherwise.
bool CheckArmoredSignature(std::string_view armored, std::string_view ns, std::string_view sha512,
                           std::string& publicKey, std::string& error);

}  // namespace sshformat
