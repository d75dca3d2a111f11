// One QApplication for the whole test program (QImage's JPEG plugin and Pennalo's fonts need one).
#include "../../widgets/tests/QtAppEnvironment.h"
