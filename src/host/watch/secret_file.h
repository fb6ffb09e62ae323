// The one reader for the files that hold a secret (the live view's password, the plant broker's
// login) and for the CA certificate that the broker's certificate is checked against.
//
// Every kind is opened without waiting (a FIFO under the name cannot hold up the start or a
// thread), must be a regular file and small, and is refused with one line saying why:
//
// - a secret: never through a symbolic link; only its owner may read or write it (no group or
//   others bits), and its owner is this user or root. systemd's credentials (LoadCredential=)
//   are files like that.
// - a CA certificate: links are followed (the system's certificates are links into
//   /etc/ssl/certs); it is not a secret, but nobody but its owner may write it, and its owner
//   is this user or root, since whoever can change it can pose as the broker.
#pragma once

#include <cstddef>
#include <string>

namespace r47::host {

enum class SecretKind { secret, certificate };

inline constexpr std::size_t max_secret_bytes = 64u << 10;
inline constexpr std::size_t max_certificate_bytes = 1u << 20;

// The whole file in text. False with the reason in error ("group or others may read or write
// it (mode 0644); chmod 600 it"), which the caller puts after the setting's name and the path.
bool read_secret_file(const std::string& path, SecretKind kind, std::string& text,
                      std::string& error);

// The file a secret setting names: the setting's value, or, with the setting unset under
// systemd, the credential of that name in $CREDENTIALS_DIRECTORY when one is there. Empty when
// neither.
std::string secret_file_path(const char* setting_value, const char* credential_name);

}  // namespace r47::host
