// Linked into every test of the ThreadSanitizer tree. OpenCV's parallel loops run on a thread pool that is
// not built with ThreadSanitizer, so TSan cannot see its synchronisation and reports false races; here they
// run on the calling thread instead. The program's own threads are still checked.
#include <opencv2/core/utility.hpp>

namespace {
const bool kSerialOpenCv = [] {
    cv::setNumThreads(0);
    return true;
}();
}  // namespace
