-- Recursive Fibonacci through a method of an object, as the script machine's
-- benchmark runs it. Prints the result and the CPU seconds of the work.
local Fib = {}
Fib.__index = Fib

function Fib:fib(n)
  if n < 2 then return n end
  return self:fib(n - 1) + self:fib(n - 2)
end

local n = tonumber(arg[1]) or 30
local object = setmetatable({}, Fib)
local start = os.clock()
local result = object:fib(n)
print(result, os.clock() - start)
