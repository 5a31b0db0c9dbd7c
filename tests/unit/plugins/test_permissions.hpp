#pragma once
// Page permissions whose file scope is one folder of the test, on the capability's own scope.
#include "config/capability.hpp"
#include "shell/builder.hpp"

namespace testing_support {

class FolderPermissions final : public shell::PagePermissions {
 public:
  explicit FolderPermissions(std::filesystem::path home)
      : scope_(config::KnownFolders{std::move(home), {}, {}, {}, {}}) {}
  std::expected<void, std::string> check_operation(std::string_view, std::string_view,
                                                   bool) const override {
    return {};
  }
  std::expected<std::string, std::string> check_path(const std::string& path) const override {
    auto checked = scope_.check_path(path);
    if (!checked) return std::unexpected(checked.error());
    return checked->string();
  }
  std::expected<void, std::string> check_url(const std::string&) const override { return {}; }
  void allow_path(const std::string& path) override { scope_.allow_file(path); }

 private:
  config::FileScope scope_;
};

// A call as the page channel makes it, recording its one answer.
struct RecordedCall {
  std::shared_ptr<std::optional<shell::Reply>> answer =
      std::make_shared<std::optional<shell::Reply>>();
  shell::CommandCall call;

  RecordedCall(std::string name, std::variant<nlohmann::json, shell::RawBody> argument)
      : call(std::move(name), std::move(argument), "overlay-0",
             [answer = answer](shell::Reply r) { *answer = std::move(r); }) {}
  bool answered() const { return answer->has_value(); }
  // "null", a JSON text, or "fail:" and the failure's JSON text.
  std::string text() const {
    if (!*answer) return "<no answer>";
    return ((*answer)->kind == shell::Reply::Kind::Failure ? "fail:" : "") + (*answer)->json;
  }
};

// An application handle with no platform services, for calling plugin operations directly.
inline shell::App& bare_app() {
  static shell::App app(shell::Platform{}, std::make_shared<shell::StateRegistry>(),
                        std::make_shared<shell::Runtime>(1));
  return app;
}

}  // namespace testing_support
