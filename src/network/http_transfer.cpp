#include "http_transfer.hpp"

#include "quon/network/http_exception.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/transfer/http_transfer.hpp"

namespace Quon::Plenthor::Network::Detail {
namespace {

namespace Transfers = Platform::Transfer;
using Transfers::TransferFailure;

// The platform's failure as the client's, limits named by their settings.
[[noreturn]] void Rethrow(const Transfers::TransferError& e, const HttpClientSettings& settings) {
  switch (e.Failure()) {
    case TransferFailure::InvalidProxy:
      throw HttpException(HttpErrorKind::InvalidRequest, e.what());
    case TransferFailure::ConnectTimeout:
      throw HttpException(HttpErrorKind::Timeout, "no connection within ConnectTimeout (" +
                                                      std::to_string(settings.ConnectTimeout.count()) + " ms)");
    case TransferFailure::TotalTimeout:
      throw HttpException(HttpErrorKind::Timeout, "no complete response within TotalTimeout (" +
                                                      std::to_string(settings.TotalTimeout.count()) + " ms)");
    case TransferFailure::Tls:
      throw HttpException(HttpErrorKind::Tls, e.what());
    case TransferFailure::Redirect:
      throw HttpException(HttpErrorKind::Redirect, e.what());
    case TransferFailure::BodyTooLarge:
      throw HttpException(HttpErrorKind::BodyTooLarge,
                          "received body exceeds MaxBodyBytes (" + std::to_string(settings.MaxBodyBytes) + " bytes)");
    case TransferFailure::RefusedAddress:
      throw HttpException(HttpErrorKind::Connection, std::string(e.what()) + " (AllowPrivateTargets)");
    case TransferFailure::Setup:
    case TransferFailure::Connection:
      break;
  }
  throw HttpException(HttpErrorKind::Connection, e.what());
}

}  // namespace

TransferResult Transfer(const TransferRequest& request) {
  const HttpClientSettings& settings = *request.Settings;
  Transfers::TransferRequest transfer;
  transfer.Url = request.Url;
  transfer.HeaderLines = request.HeaderLines;
  transfer.Cookies = request.Jar != nullptr ? &request.Jar->Share() : nullptr;
  transfer.Limits.ConnectTimeout = settings.ConnectTimeout;
  transfer.Limits.TotalTimeout = settings.TotalTimeout;
  transfer.Limits.MaxBodyBytes = settings.MaxBodyBytes;
  transfer.RefusePrivateAddresses = !settings.AllowPrivateTargets;
  if (request.AllowHost != nullptr && *request.AllowHost) {
    const RedirectHostFilter& allow = *request.AllowHost;
    transfer.AllowRedirect = [&allow](const std::string& next) { return allow(next); };
  }

  Transfers::TransferResult result;
  try {
    if (request.Proxy != nullptr) {
      const HttpProxy& proxy = *request.Proxy;
      transfer.ProxyUrl = Transfers::ProxyUrl(proxy.Address);
      if (proxy.UserName && !proxy.UserName->empty()) {
        transfer.ProxyUserName =
            proxy.Domain && !proxy.Domain->empty() ? *proxy.Domain + "\\" + *proxy.UserName : *proxy.UserName;
        transfer.ProxyPassword = proxy.Password.value_or("");
      }
    } else {
      for (const auto& [from, to] : settings.ResolveOverrides) transfer.ConnectTo.push_back(from + ":" + to);
    }
    Transfers::HttpTransfer handle;  // one easy handle per fetch
    result = handle.Perform(transfer);
  } catch (const Transfers::TransferError& e) {
    Rethrow(e, settings);
  }
  if (result.Status >= 400) {
    throw HttpException(HttpErrorKind::Status, "the server answered " + std::to_string(result.Status), result.Status);
  }

  TransferResult answer;
  answer.Status = result.Status;
  answer.Body = std::move(result.Body);
  for (auto& [name, value] : result.Headers) {
    if (Platform::Ascii::EqualsIgnoreCase(name, "Content-Type")) {
      answer.ContentType = std::move(value);
    } else if (Platform::Ascii::EqualsIgnoreCase(name, "Location")) {
      answer.Location = std::move(value);
    } else if (Platform::Ascii::EqualsIgnoreCase(name, "Content-Encoding")) {
      // Repeated fields form a list, which no decoder accepts.
      answer.ContentEncoding = answer.ContentEncoding.empty() ? value : answer.ContentEncoding + ", " + value;
    }
  }
  return answer;
}

}  // namespace Quon::Plenthor::Network::Detail
