/*
 * Refuses a run whose output files collide, looking only at the paths in Options and the steps
 * planned. Outputs are first compared with the key documents, then with one another, and the first
 * collision found is the one reported. An output whose path is empty takes no part.
 */
#include "OutputTargets.h"

#include <vector>

#include "Files.h"
#include "OutputFiles.h"

namespace diag {
namespace {

struct Target {
    const char* option;
    // Points into the caller's Options, which must outlive the list.
    const std::string* path;
};

// The outputs the command line named, in the help's order.
std::vector<Target> Targets(const Options& options) {
    // The order decides who is blamed in a clash: if --html and --log name one file, the message
    // is about --log.
    const Target all[] = {{"--html", &options.htmlFile},
                          {"--prom", &options.promFile},
                          {"--log", &options.logFile},
                          {"--bundle", &options.bundleFile}};
    std::vector<Target> named;
    for (const Target& target : all) {
        if (!target.path->empty()) named.push_back(target);
    }
    return named;
}

// The key documents the plan reads or stores: keyinfo.xml in the working
// folder for the server inquiry, the readers' document for keys.
std::vector<std::string> KeyDocuments(const Options& options) {
    std::vector<std::string> documents;
    for (const Step step : options.steps) {
        // Only planned steps add a document, so a run without Server or Keys has none to protect.
        if (step == Step::Server) documents.push_back(KeyDocumentPath({}));
        if (step == Step::Keys) documents.push_back(KeyDocumentPath(options.keysFile));
    }
    return documents;
}

}  // namespace

std::string RefusedOutputs(const Options& options) {
    const std::vector<std::string> documents = KeyDocuments(options);
    const std::vector<Target> targets = Targets(options);
    for (const Target& target : targets) {
        std::string problem = RefuseKeyDocument(target.option, *target.path, documents);
        if (!problem.empty()) return problem;
    }
    // Each pair is compared once, starting at 1 because the first target has none before it: three
    // targets give (1,0), (2,0) and (2,1).
    for (std::size_t later = 1; later < targets.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (!SameFile(*targets[later].path, *targets[earlier].path)) continue;
            return std::string(targets[later].option) + " " + *targets[later].path + ": this is also the " +
                   targets[earlier].option + " file; name another file";
        }
    }
    return {};
}

}  // namespace diag
