-- A loop that adds its counter to a field of an object n times. Prints the
-- field and the CPU seconds of the loop.
local n = tonumber(arg[1]) or 10000000
local object = {count = 0}
local start = os.clock()
for i = 0, n - 1 do
  object.count = object.count + i
end
print(object.count, os.clock() - start)
