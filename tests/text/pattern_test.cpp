#include "text/pattern.h"

#include <gtest/gtest.h>
