#!/usr/bin/env python3
# Reference values for network_test.cpp and the crossed-state case of light_programs_test.cpp,
# computed apart from the C++ code: every operation of the network rounded to single precision
# (struct round-trip) in the written order, beside two regrouped forms that round differently.
# Run: python3 network_reference.py
import struct, math
def f(x): return struct.unpack('f', struct.pack('f', x))[0]
P = {
 'divisive':    dict(A=250,B=100,C=25,D=f(7.5),E=f(0.5),F=f(0.15),offset=500,tonic=f(0.25),gain=60,dt=f(0.01),tau=f(0.01)),
 'subtractive': dict(A=250,B=100,C=25,D=f(7.5),E=f(0.5),F=f(0.2),offset=500,tonic=f(1.15),gain=60,dt=f(0.01),tau=f(0.01)),
 'twoLayer':    dict(A=250,B=100,C=25,D=f(7.5),E=0,F=0,offset=500,tonic=0,gain=50,dt=f(0.01),tau=f(0.01)),
}
def euler(n, t, p, order):
    if order == 'written':
        n['du'] = f(t / p['tau']); n['u'] = f(f(n['du'] * p['dt']) + n['u'])
    elif order == 'closed':   # u + (dt/tau)*t
        n['u'] = f(n['u'] + f(f(p['dt'] / p['tau']) * t))
    elif order == 'fused':    # du*dt+u with one rounding
        n['du'] = f(t / p['tau']); n['u'] = f(n['du'] * p['dt'] + n['u'])
def logistic(u, c, s, amp, fexp=False):
    a = f(u - c); a = -a; a = f(a / s)
    e = math.exp(a) if a < 709.78 else math.inf
    if fexp: e = f(e)
    return f(amp / (e + 1.0))
def step(net, w, inL, inR, order='written'):
    p = P[w]
    for side, inp in (('L', inL), ('R', inR)):
        n1 = net[side+'1']; t = f(inp - n1['u']); t = f(t - p['offset']); euler(n1, t, p, order)
        n1['out'] = logistic(n1['u'], p['A'], p['B'], 1.0)
        src = n1['out']
        if w != 'twoLayer':
            ni = net['I'+side]
            if w == 'divisive':
                s = f(src + p['tonic']); x = f(p['tonic'] / s); t = f(x - ni['u'])
            else:
                t = -ni['u']; t = f(t - src); t = f(t + p['tonic'])
            euler(ni, t, p, order); ni['out'] = logistic(ni['u'], p['E'], p['F'], 1.0); src = ni['out']
        n2 = net[side+'2']; x = f(p['gain'] * src); t = f(x - n2['u']); euler(n2, t, p, order)
        n2['out'] = logistic(n2['u'], p['C'], p['D'], float(p['gain']))
def new(): return {k: dict(u=0.0, du=0.0, out=0.0) for k in ('L1','R1','IL','IR','L2','R2')}
seq = [(500.0, 500.0), (750.0, 600.0), (f(999.9389573922598), 612.5)]
for w in P:
    for order in ('written', 'closed', 'fused'):
        net = new()
        for inL, inR in seq: step(net, w, inL, inR, order)
        print(w, order, ' '.join('%s.u=%.9g %s.out=%.9g' % (k, net[k]['u'], k, net[k]['out']) for k in ('L1','R1','IL','IR','L2','R2') if not (w=='twoLayer' and k[0]=='I')))
print('---')
for order in ('written','closed','fused'):
    net = new(); step(net,'twoLayer',500.0,500.0,order); step(net,'twoLayer',750.0,600.0,order)
    print(order, '%.9g %f %.17g' % (net['L2']['out'], net['L2']['out'], net['L2']['out']*(6.28/50)))
