#pragma once

#include <string>

namespace Quon::Plenthor::Network::Detail {

// An absolute http or https URL ready to send.
struct RequestUrl {
  std::string Text;     // the normalised, escaped URL without user information
                        // or fragment: what is requested
  std::string Display;  // the same text, for messages
};

// Throws HttpException (InvalidRequest) unless `url` is an absolute http or
// https URL with a host; the message does not repeat the rejected text.
RequestUrl ParseRequestUrl(const std::string& url);

}  // namespace Quon::Plenthor::Network::Detail
