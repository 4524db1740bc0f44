#pragma once

#include "service/OptionalMetaTypes.h"
