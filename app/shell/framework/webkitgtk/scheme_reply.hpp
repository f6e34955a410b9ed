#pragma once
// Finishing a custom-scheme request with a full HTTP-like response.

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace tessellor::framework::webkitgtk {

using Headers = std::vector<std::pair<std::string, std::string>>;

void finish_request(WebKitURISchemeRequest* request, unsigned status, const char* content_type, std::string body,
                    const Headers& headers = {});

}  // namespace tessellor::framework::webkitgtk
