#pragma once
// A clipboard that records every write in order: "text:<text>", "image:<w>x<h>" or
// "image:<w>x<h>+text:<text>".
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/clipboard.hpp"

namespace testing_support {

class RecordingClipboard : public shell::Clipboard {
 public:
  bool fail = false;
  std::vector<std::uint8_t> last_rgba;

  std::expected<void, std::string> write_text(const std::string& text) override {
    std::lock_guard lock(mutex_);
    writes_.push_back("text:" + text);
    if (fail) return std::unexpected(std::string("clipboard refused"));
    return {};
  }
  std::expected<void, std::string> write_image(const std::vector<std::uint8_t>& rgba,
                                               std::uint32_t width, std::uint32_t height) override {
    std::lock_guard lock(mutex_);
    writes_.push_back("image:" + std::to_string(width) + "x" + std::to_string(height));
    last_rgba = rgba;
    if (fail) return std::unexpected(std::string("clipboard refused"));
    return {};
  }
  std::expected<void, std::string> write_image_with_text(const std::vector<std::uint8_t>& rgba,
                                                         std::uint32_t width, std::uint32_t height,
                                                         const std::string& text) override {
    std::lock_guard lock(mutex_);
    writes_.push_back("image:" + std::to_string(width) + "x" + std::to_string(height) +
                      "+text:" + text);
    last_rgba = rgba;
    if (fail) return std::unexpected(std::string("clipboard refused"));
    return {};
  }
  void report_late_copies(std::function<void(bool)> outcome) override {
    std::lock_guard lock(mutex_);
    late_ = std::move(outcome);
  }
  // How the last writes end, as a backend that copies later tells it.
  std::function<void(bool)> late() {
    std::lock_guard lock(mutex_);
    return late_;
  }
  std::vector<std::string> writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> writes_;
  std::function<void(bool)> late_;
};

}  // namespace testing_support
