#include "shell/ipc/transport.h"

#include <exception>

#include "atelier/job_pool.h"

namespace orvanel::shell {

void respond_from_worker(std::function<IpcReply()> work, IpcRespond respond) {
    // Kept here too: when no worker can be started, the work and its copy are gone unanswered.
    const bool started = atelier::JobPool::shared().submit([work = std::move(work), respond] {
        IpcReply reply;
        try {
            reply = work();
        } catch (const std::exception& error) {
            reply = IpcReply::failed(std::string("the command failed: ") + error.what());
        } catch (...) {
            reply = IpcReply::failed("the command failed");
        }
        respond(std::move(reply));
    });
    if (!started) {
        respond(IpcReply::failed("the command failed"));
    }
}

}  // namespace orvanel::shell
