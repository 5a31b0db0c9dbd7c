// The device token as the Credential Manager holds it, read back with the system's own calls.
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <wincred.h>

#include <cstring>
#include <memory>

#include "shell/win32/win_credentials.hpp"

namespace shell::win32_backend {
namespace {

using Held = std::unique_ptr<CREDENTIALW, decltype(&CredFree)>;

// Reads the entry with the system call itself, bypassing WinCredentials. On failure the pointer is
// null and GetLastError holds the reason. Otherwise CredFree releases what CredReadW allocated.
Held read_raw(const wchar_t* target) {
  PCREDENTIALW c = nullptr;
  if (!CredReadW(target, CRED_TYPE_GENERIC, 0, &c)) return {nullptr, &CredFree};
  return {c, &CredFree};
}

// The stored text, none, or a failure of the test.
std::optional<std::string> stored(WinCredentials& store, std::string_view service) {
  // A failed read fails the test and then counts as no value; an absent entry comes back as
  // nullopt.
  auto got = store.get(service, "device-token");
  EXPECT_TRUE(got.has_value()) << got.error();
  return got.value_or(std::nullopt);
}

// Stores a raw blob as another program might, under the target and user name WinCredentials uses,
// but with local-machine persistence instead of the enterprise persistence WinCredentials writes.
void write_raw(const wchar_t* target, const void* blob, DWORD size) {
  CREDENTIALW c{};
  c.Type = CRED_TYPE_GENERIC;
  c.TargetName = const_cast<wchar_t*>(target);
  c.UserName = const_cast<wchar_t*>(L"device-token");
  c.Persist = CRED_PERSIST_LOCAL_MACHINE;
  c.CredentialBlobSize = size;
  c.CredentialBlob = static_cast<LPBYTE>(const_cast<void*>(blob));
  ASSERT_TRUE(CredWriteW(&c, 0)) << GetLastError();
}

TEST(WinCredentials, DeviceTokenIsOneGenericEnterpriseCredentialInUtf16) {
  WinCredentials store;
  const std::string token = "tök€n-\xF0\x9F\x98\x80";  // ö, €, and one code point past U+FFFF
  ASSERT_TRUE(store.set("zevrik", "device-token", token));

  // The target is the user name, a dot, then the service.
  Held raw = read_raw(L"device-token.zevrik");
  ASSERT_TRUE(raw) << GetLastError();
  EXPECT_EQ(raw->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_STREQ(raw->UserName, L"device-token");
  EXPECT_EQ(raw->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(raw->AttributeCount, 0u);
  EXPECT_TRUE(raw->TargetAlias == nullptr || *raw->TargetAlias == L'\0');
  const std::wstring expected = L"t\u00f6k\u20acn-\U0001F600";
  // Each UTF-16 unit takes two bytes. Six characters plus the emoji's surrogate pair make 8 units,
  // so 16 bytes.
  ASSERT_EQ(raw->CredentialBlobSize, expected.size() * 2);  // no terminator
  EXPECT_EQ(std::memcmp(raw->CredentialBlob, expected.data(), expected.size() * 2), 0);

  EXPECT_EQ(stored(store, "zevrik"), std::optional<std::string>(token));
  ASSERT_TRUE(store.set("zevrik", "device-token", "second"));
  EXPECT_EQ(stored(store, "zevrik"), std::optional<std::string>("second"));

  EXPECT_EQ(store.remove("zevrik", "device-token"), true);
  EXPECT_FALSE(read_raw(L"device-token.zevrik"));
  // GetLastError still holds the code left by the failed CredReadW inside read_raw.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(stored(store, "zevrik"), std::optional<std::string>());
  // Removing an entry that is absent reports false rather than an error.
  EXPECT_EQ(store.remove("zevrik", "device-token"), false);
}

TEST(WinCredentials, ReadsWhatAnotherProgramStoredAndRefusesWhatIsNotText) {
  WinCredentials store;
  const std::wstring earlier = L"from-an-earlier-install";
  // Raw UTF-16 without a terminator, the same layout the test above found.
  write_raw(L"device-token.zevrik-earlier", earlier.data(), earlier.size() * 2);
  EXPECT_EQ(stored(store, "zevrik-earlier"), std::optional<std::string>("from-an-earlier-install"));

  write_raw(L"device-token.zevrik-empty", nullptr, 0);
  EXPECT_EQ(stored(store, "zevrik-empty"), std::optional<std::string>(""));

  // Three bytes cannot form whole UTF-16 units, so the read is refused as bad encoding.
  const char odd[] = {'a', 0, 'b'};
  write_raw(L"device-token.zevrik-odd", odd, sizeof odd);
  EXPECT_EQ(store.get("zevrik-odd", "device-token").error(), credential_text::kBadEncoding);

  // A high surrogate with no low surrogate after it is not valid UTF-16.
  const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800)};
  write_raw(L"device-token.zevrik-surrogate", lone_surrogate, sizeof lone_surrogate);
  EXPECT_EQ(store.get("zevrik-surrogate", "device-token").error(), credential_text::kBadEncoding);
}

TEST(WinCredentials, SecretsAreBoundByTheirUtf16Size) {
  WinCredentials store;
  // 1280 ASCII characters are 1280 UTF-16 units and are accepted; 1281 are refused.
  EXPECT_TRUE(store.set("zevrik-limit", "device-token", std::string(1280, 'a')));
  EXPECT_EQ(stored(store, "zevrik-limit")->size(), 1280u);
  EXPECT_EQ(store.set("zevrik-limit", "device-token", std::string(1281, 'a')).error(),
            credential_text::too_long());
  std::string astral;
  // 641 such characters need 1282 UTF-16 units, which is over the limit of 1280 although there are
  // fewer characters than that, so the bound is counted in UTF-16.
  for (int i = 0; i < 641; ++i) astral += "\xF0\x9F\x98\x80";  // 4 bytes each in UTF-16
  EXPECT_EQ(store.set("zevrik-limit", "device-token", astral).error(), credential_text::too_long());
  // 0xC3 opens a two-byte UTF-8 sequence, but '(' is no continuation byte.
  EXPECT_EQ(store.set("zevrik-limit", "device-token", "\xC3(").error(),
            credential_text::kBadEncoding);
  // A refused write leaves the stored secret alone.
  EXPECT_EQ(stored(store, "zevrik-limit")->size(), 1280u);
}

TEST(WinCredentials, RefusalsReadAsTheStoreWordsThem) {
  const std::pair<unsigned long, std::string> cases[] = {
      {ERROR_NO_SUCH_LOGON_SESSION,
       "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
      {ERROR_NOT_FOUND, "No matching entry found in secure storage"},
      {ERROR_BAD_USERNAME, "Platform secure storage failure: Windows ERROR_BAD_USERNAME"},
      {ERROR_INVALID_FLAGS, "Platform secure storage failure: Windows ERROR_INVALID_FLAGS"},
      {ERROR_INVALID_PARAMETER, "Platform secure storage failure: Windows ERROR_INVALID_PARAMETER"},
      {ERROR_ACCESS_DENIED, "Platform secure storage failure: Windows error code 5"},
  };
  // A missing logon session reads as no access and not-found as no entry. Three codes are named in
  // the text, and any other code is given by number, as 5 is for ERROR_ACCESS_DENIED.
  for (const auto& [code, text] : cases) EXPECT_EQ(credential_error_text(code), text) << code;
}

}  // namespace
}  // namespace shell::win32_backend
