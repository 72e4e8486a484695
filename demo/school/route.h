#pragma once
// How the parts of the demo school register their request handlers. A handler gets the shape its
// body should go out with (the data centre's byte rate and any fault switch that matched); a
// handler that answers with a plain body may ignore it, the server applies it afterwards.
#include <httplib.h>

#include <functional>
#include <string>

#include "body.h"

namespace orin::demo {

using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&, const BodyShape&)>;
// Registers a GET (and HEAD) handler for a path pattern (a regular expression).
using AddRoute = std::function<void(const std::string& pattern, RouteHandler handler)>;

}  // namespace orin::demo
