// In a file of its own, so that no reader is compiled knowing that the container starts out empty.
#include "launcher/driver_container.h"

constinit VELPAK_CONTAINER<kDriverCapacity> gDriverContainer{EmptyHeader<kDriverCapacity>("$_VELPAK_DRV_IMG"),
                                                             {}};
