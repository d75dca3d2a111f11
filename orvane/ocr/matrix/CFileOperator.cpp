/*
 * Default WriteString: writes nothing and always reports failure.
 */
#include "matrix/CFileOperator.h"

namespace ocr {

int CFileOperator::WriteString(const char*) {
    return 1;
}

}  // namespace ocr
