/*
 * Keeps one secret per service and user as a generic Windows Credential Manager entry whose target
 * name comes from credential_target. get reads the entry with CredReadW and hands the returned
 * block to a unique_ptr, so CredFree runs on every return path; it then turns the UTF-16 blob back
 * into UTF-8. set converts the secret to UTF-16, checks its byte size against the limit and writes
 * the entry; remove deletes it. get and remove treat ERROR_NOT_FOUND as an ordinary answer (no
 * value, or false), and every other failure code becomes text through credential_error_text.
 */
#include "shell/win32/win_credentials.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

#include <cstring>
#include <memory>

#include "shell/win32/wide_text.hpp"

namespace shell::win32_backend {

// The user comes first, then the service: user "ann" and service "mail" give L"ann.mail". The
// lossy conversion returns a plain wstring, so building a name has no failure path.
std::wstring credential_target(std::string_view service, std::string_view user) {
  return to_wide_lossy(user) + L"." + to_wide_lossy(service);
}

// Any code not listed falls to the numeric text, so code 5 reads "Windows error code 5" inside
// platform_failure.
std::string credential_error_text(unsigned long code) {
  switch (code) {
    case ERROR_NO_SUCH_LOGON_SESSION:
      return credential_text::no_access("Windows ERROR_NO_SUCH_LOGON_SESSION");
    case ERROR_NOT_FOUND:
      return std::string(credential_text::kNoEntry);
    case ERROR_BAD_USERNAME:
      return credential_text::platform_failure("Windows ERROR_BAD_USERNAME");
    case ERROR_INVALID_FLAGS:
      return credential_text::platform_failure("Windows ERROR_INVALID_FLAGS");
    case ERROR_INVALID_PARAMETER:
      return credential_text::platform_failure("Windows ERROR_INVALID_PARAMETER");
    default:
      return credential_text::platform_failure("Windows error code " + std::to_string(code));
  }
}

std::expected<std::optional<std::string>, std::string> WinCredentials::get(std::string_view service,
                                                                           std::string_view user) {
  const std::wstring target = credential_target(service, user);
  PCREDENTIALW credential = nullptr;
  // Flags 0 and the generic type; on success the API allocates the block that credential points
  // to.
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::nullopt;
    return std::unexpected(credential_error_text(code));
  }
  std::unique_ptr<CREDENTIALW, decltype(&CredFree)> held(credential, &CredFree);
  const DWORD size = credential->CredentialBlobSize;
  // The blob holds two-byte UTF-16 units, so an odd size such as 7 cannot be whole units and is
  // refused.
  if (size % 2 != 0) return std::unexpected(std::string(credential_text::kBadEncoding));
  std::wstring wide(size / 2, L'\0');
  // An empty blob skips the copy and gives an empty secret.
  if (size != 0) std::memcpy(wide.data(), credential->CredentialBlob, size);
  auto text = to_utf8(wide);
  if (!text) return std::unexpected(std::string(credential_text::kBadEncoding));
  return std::move(*text);
}

std::expected<void, std::string> WinCredentials::set(std::string_view service,
                                                     std::string_view user,
                                                     std::string_view secret) {
  auto wide_secret = to_wide(secret);
  if (!wide_secret) return std::unexpected(std::string(credential_text::kBadEncoding));
  // This is the byte count, not the character count: "ab" is 2 units of 2 bytes, so 4.
  const std::size_t bytes = wide_secret->size() * sizeof(wchar_t);
  if (bytes > credential_text::kSecretLimitBytes) {
    return std::unexpected(credential_text::too_long());
  }
  std::wstring target = credential_target(service, user);
  std::wstring user_name = to_wide_lossy(user);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  // The structure points into target and user_name, which must stay alive until CredWriteW
  // returns.
  credential.TargetName = target.data();
  credential.UserName = user_name.data();
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  credential.CredentialBlobSize = static_cast<DWORD>(bytes);
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(wide_secret->data());
  if (!CredWriteW(&credential, 0)) return std::unexpected(credential_error_text(GetLastError()));
  return {};
}

std::expected<bool, std::string> WinCredentials::remove(std::string_view service,
                                                        std::string_view user) {
  const std::wstring target = credential_target(service, user);
  if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD code = GetLastError();
    // Deleting an entry that does not exist is not an error; false tells the caller nothing was
    // there.
    if (code == ERROR_NOT_FOUND) return false;
    return std::unexpected(credential_error_text(code));
  }
  return true;
}

}  // namespace shell::win32_backend
