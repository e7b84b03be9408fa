#pragma once

// Tests of tests.array.factory.

#include "export.hpp"
