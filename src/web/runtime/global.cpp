#include "quon/web/runtime/global.hpp"

#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"
#include "quon/web/runtime/upload_files.hpp"

#include <string>

namespace Quon::Plenthor::Web {

void Global::Application_Error(Platform::Web::RequestContext& context, Platform::Web::Response& response) {
  // Uploaded files first, on every host, before any site is looked for.
  if (Business::UploadFiles::Serve(context, response)) return;
  context.Items()[std::string(Business::Constants::URL_ITEM_NAME)] = context.Url();
  Business::Runtime::Current().MirrorHandler().ProcessRequest(context, response);
}

}  // namespace Quon::Plenthor::Web
