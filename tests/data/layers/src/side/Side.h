/*
 * Declares Side, whose result Low adds to that of High.
 */
#pragma once
int Side();
