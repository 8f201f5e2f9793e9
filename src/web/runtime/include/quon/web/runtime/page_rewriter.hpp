#pragma once

#include "quon/web/runtime/cache_object.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// The stored-rule operations a fetched text page goes through on the mirror
// road, for one request of one site. Each takes the target URL of the page
// (the address that was fetched) and the decoded page text and returns the
// new text. The rules come from the site's cache object, which is only read.
class PageRewriter {
 public:
  // A uniform pick in [0, bound); the default draws from a generator seeded
  // once per rewriter from std::random_device.
  using RandomSource = std::function<std::size_t(std::size_t bound)>;

  PageRewriter(std::shared_ptr<const Entities::CacheObject> cacheObject, std::int64_t siteId,
               RandomSource random = {});

  std::string ApplyDeleteRules(const std::string& targetUrl, std::string text) const;
  std::string ApplyTranslation(const std::string& targetUrl, std::string text) const;
  std::string RewordTitle(const std::string& targetUrl, std::string text) const;
  std::string ApplyReplaceRules(const std::string& targetUrl, std::string text) const;
  std::string ApplyNodeRules(const std::string& targetUrl, std::string text) const;

  // Texts that stored translation and title rules are written with.
  static constexpr std::string_view RedirectStepSeparator = "||";
  static constexpr std::string_view RedirectPartSeparator = "##";
  static constexpr std::string_view OperationSeparator = "||";
  static constexpr std::string_view OperationPartSeparator = "##";
  static constexpr std::string_view RawUrlGroupName = "url";
  static constexpr std::string_view RawUrlEndMark = "\"";
  static constexpr std::string_view TitleWordSeparator = " ";
  static constexpr std::string_view TitleXPath = "//title";

 private:
  std::shared_ptr<const Entities::CacheObject> cacheObject_;
  std::int64_t siteId_;
  RandomSource random_;
};

}  // namespace Quon::Plenthor::Web::Business
