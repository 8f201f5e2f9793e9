#include "quon/network/cookie_container.hpp"

#include "quon/network/http_exception.hpp"
#include "quon/platform/transfer/cookie_share.hpp"
#include "quon/platform/transfer/transfer_error.hpp"

namespace Quon::Plenthor::Network {

struct CookieContainer::State {
  Platform::Transfer::CookieShare Share;
};

CookieContainer::CookieContainer()
    : state_([] {
        try {
          return std::make_unique<State>();
        } catch (const Platform::Transfer::TransferError& e) {
          throw HttpException(HttpErrorKind::Connection, e.what());
        }
      }()) {}

CookieContainer::~CookieContainer() = default;

Platform::Transfer::CookieShare& CookieContainer::Share() const { return state_->Share; }

}  // namespace Quon::Plenthor::Network
