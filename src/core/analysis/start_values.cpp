#include "core/analysis/fit_analysis.h"
