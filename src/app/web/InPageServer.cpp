// The in-page game and content services of the browser build, on the server's own code.
#include "app/web/InPageServer.h"

#include "server/HttpServer.h"

namespace nl {

InPageServer::InPageServer() = default;
// Defined here, where HttpServer is complete, because the header only declares it and unique_ptr
// needs the full type to delete it.
InPageServer::~InPageServer() = default;

bool InPageServer::Open(const std::string& contentDir, const std::string& recordsDir, std::string* error) {
    HttpServer::Settings settings;
    settings.quiet = true;
    // The table must exist before the services open, as they are handed a reference to it.
    routes_ = std::make_unique<HttpServer>(settings);
    return services_.Open(contentDir, recordsDir, SqliteGameStore::Durability::Durable, *routes_, error);
}

InPageRoutes::Reply InPageServer::Answer(const InPageRoutes::Request& request) const {
    HttpRequest req;
    req.method = request.method;
    req.target = request.target;
    const size_t question = req.target.find('?');
    // The split comes before decoding, so an encoded "?" (%3F) in the path can't start the query.
    // Without a "?", `question` is npos and substr takes the whole target.
    req.path = HttpRequest::Decode(req.target.substr(0, question), false);
    req.query = question == std::string::npos ? "" : req.target.substr(question + 1);
    if (!request.contentType.empty()) {
        req.headers.emplace_back("Content-Type", request.contentType);
    }
    if (request.method == "POST") {
        // No client sent headers here, so the length is taken from the body itself.
        req.headers.emplace_back("Content-Length", std::to_string(request.body.size()));
    }
    req.body = request.body;
    req.remoteAddr = "127.0.0.1";
    req.localAddr = "127.0.0.1";

    HttpResponse res;
    // The route is found before the check because the body limit depends on it; the lookup also
    // receives `req.matches` to fill.
    const HttpServer::Route* route =
        routes_ ? routes_->FindRoute(req.method, req.path, &req.matches) : nullptr;
    const HttpServer::Refusal refusal =
        HttpServer::CheckRequest(req, routes_ ? routes_->BodyLimit(route) : 0);
    // A refusal's own status wins over 413. Without a route table the limit is 0, so a request
    // with a body stops here and an unrefused one without goes on to the 404.
    if (refusal.status != 0 || req.body.size() > (routes_ ? routes_->BodyLimit(route) : 0)) {
        res.status = refusal.status != 0 ? refusal.status : 413;
        res.SetContent("error: " + refusal.reason + "\n", "text/plain; charset=utf-8");
    } else if (routes_) {
        routes_->Answer(route, req, res);
    } else {
        res.status = 404;
    }
    InPageRoutes::Reply reply;
    reply.status = res.status;
    if (res.IsStreamed()) {
        std::string bytes;
        uint64_t offset = 0;
        while (offset < res.streamSize) {
            const size_t before = bytes.size();
            // Each call asks for up to 1 MiB from `offset` and appends to `bytes`. A call that
            // adds nothing ends the loop, which would otherwise never advance.
            if (!res.reader(offset, 1u << 20, &bytes) || bytes.size() == before) {
                break;
            }
            offset += bytes.size() - before;
        }
        reply.body.assign(bytes.begin(), bytes.end());
    } else {
        reply.body.assign(res.body.begin(), res.body.end());
    }
    return reply;
}

}  // namespace nl
